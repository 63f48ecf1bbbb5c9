# The plug-ins' Debian packages, one for each framework, made by the same CPack run as orvale's
# (dist/package.cmake includes this file before it includes CPack). Each package holds its
# plug-in's install component and a "-debian" component of its own documents; it depends on
# liborvale-pi0 of the same version and on what dpkg-shlibdeps finds for the framework. The
# frameworks that choose a file's reader by its MIME type (gdk-pixbuf, and KDE's programs over
# Qt) need image/x-pi in the MIME database, which the orvale package holds: their packages
# depend on it too.
# Every framework registers its plug-in by itself: Debian's gdk-pixbuf package has a trigger
# on its loaders folder that rebuilds the loaders cache, and Qt and Imlib2 look into their
# folders whenever a program starts.

set(ORV_PLUGIN_PACKAGES)

# orv_plugin_package(TARGET COMPONENT PACKAGE SECTION MIME SYNOPSIS DESCRIPTION [DEPENDS]): a
# package when the plug-in is built (an empty TARGET: one that builds nothing, always); MIME says
# whether it needs orvale's MIME type, DEPENDS what else it needs besides the shared libraries
# that dpkg-shlibdeps finds.
macro(orv_plugin_package target component package section mime synopsis description)
  if("${target}" STREQUAL "" OR TARGET "${target}")
    # The documents Debian wants in every package, under the package's own name.
    set(doc_dir "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}")
    install(FILES "${PROJECT_SOURCE_DIR}/dist/copyright" DESTINATION "${doc_dir}"
            COMPONENT ${component}-debian EXCLUDE_FROM_ALL)
    install(FILES "${ORV_CHANGELOG_GZ}" DESTINATION "${doc_dir}" COMPONENT ${component}-debian EXCLUDE_FROM_ALL)
    set(override "${CMAKE_CURRENT_BINARY_DIR}/lintian/${package}")
    file(WRITE "${override}" "# As for orvale: a package of its developers, not uploaded to Debian's archive.\n"
                             "${package}: initial-upload-closes-no-bugs\n")
    install(FILES "${override}" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides"
            COMPONENT ${component}-debian EXCLUDE_FROM_ALL)

    list(APPEND CPACK_COMPONENTS_ALL ${component} ${component}-debian)
    list(APPEND ORV_PLUGIN_PACKAGES ${package})
    string(TOUPPER "${package}" group)
    set(CPACK_DEBIAN_${group}_PACKAGE_NAME ${package})
    set(CPACK_DEBIAN_${group}_PACKAGE_SECTION ${section})
    # dpkg-shlibdeps finds liborvale-pi.so.0 in the build (dist/package.cmake), but its package
    # only in the one being made, so the dependency is named here.
    set(same_version "(= ${ORV_DEB_VERSION})")
    set(CPACK_DEBIAN_${group}_PACKAGE_DEPENDS "liborvale-pi0 ${same_version}")
    if(${mime})
      string(APPEND CPACK_DEBIAN_${group}_PACKAGE_DEPENDS ", orvale ${same_version}")
    endif()
    if(NOT "${ARGV7}" STREQUAL "")
      string(APPEND CPACK_DEBIAN_${group}_PACKAGE_DEPENDS ", ${ARGV7}")
    endif()
    set(CPACK_DEBIAN_${group}_DESCRIPTION "${synopsis}\n${description}")
    string(TOUPPER "${component}" key)
    set(CPACK_COMPONENT_${key}_GROUP ${package})
    set(CPACK_COMPONENT_${key}-DEBIAN_GROUP ${package})
  endif()
endmacro()

orv_plugin_package(orv_pixbuf_loader pixbuf-loader orvale-pixbuf-loader graphics ON
  "Pi picture loader for gdk-pixbuf"
  "A gdk-pixbuf loader for the 16-colour pictures of the Japanese Pi format,
through the Orvale viewer's own decoder (liborvale-pi): Eye of GNOME,
gThumb, Ristretto, Geeqie and every other program that opens pictures
through gdk-pixbuf then shows Pi pictures at their own size, with their
comment, and file managers show their dimensions.")
foreach(major 5 6)
  orv_plugin_package(orv_qt${major}_plugin qt${major}-imageformat orvale-qt${major}-imageformat libs ON
    "Pi picture plug-in for Qt ${major}'s image formats"
    "A Qt ${major} image-format plug-in for the 16-colour pictures of the Japanese Pi
format, through the Orvale viewer's own decoder (liborvale-pi): Gwenview
and every other Qt program read Pi pictures as indexed images with their
comment, and write pictures of up to 16 colours as Pi files.")
endforeach()
orv_plugin_package(orv_imlib2_loader imlib2-loader orvale-imlib2-loader graphics OFF
  "Pi picture loader for Imlib2"
  "An Imlib2 loader for the 16-colour pictures of the Japanese Pi format,
through the Orvale viewer's own decoder (liborvale-pi): feh and every other
program that opens pictures through Imlib2 then shows Pi pictures.")

# The programs people edit and script pictures with: GIMP, ImageMagick and Python's Pillow.
orv_plugin_package(file-pi gimp gimp-plugin-orvale-pi graphics OFF
  "Pi pictures in GIMP: open and export 16-colour Pi files"
  "GIMP 2.10's file plug-in for the Japanese 16-colour Pi format, through
liborvale-pi: Open shows a Pi picture as an indexed image of its 16
colours, its comment as the image's comment, its position as the layer's
offsets and its aspect as the resolution; Export As writes an indexed
image of at most 16 colours as a Pi file."
  "gimp (>= 2.10)")
orv_plugin_package(orv_magick_pi imagemagick imagemagick-6-coder-orvale-pi graphics OFF
  "Pi pictures in ImageMagick: the PI coder"
  "ImageMagick 6's coder for the Japanese 16-colour Pi format, through
liborvale-pi: identify, convert, mogrify and every program built on
MagickCore read x.pi (or PI:file) as a 16-colour picture with its comment
and position, and write pictures of at most 16 colours as Pi files.")
if(ORV_PLUGIN_PYTHON)
  orv_plugin_package("" python python3-orvale-pi python OFF
    "Pi pictures in Python's Pillow: the orvale_pi module"
    "The Python 3 package orvale_pi: importing it lets Pillow open Japanese
16-colour Pi pictures as mode P images (with their comment, position and
aspect in info) and save mode P images of at most 16 colours as Pi files,
through liborvale-pi."
    "python3:any, python3-pil")
  # Pure Python over the library through ctypes: one package for every architecture.
  set(CPACK_DEBIAN_PYTHON3-ORVALE-PI_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON3-ORVALE-PI_PACKAGE_SHLIBDEPS OFF)
endif()
