# The plug-ins' Debian packages, one per program (included by dist/package.cmake): each holds its
# plug-in where its program looks, the copyright, the changelog and its lintian overrides, and
# depends on liborvale-pi0 of the same build, whose decoder and encoder it uses.
# (dpkg-shlibdeps finds the library in the build, as for orvale, and the dependency on it is
# written out.)
set(ORV_PLUGIN_PACKAGES)

# One package: its install component, name, description and what it needs besides the shared
# libraries that dpkg-shlibdeps finds.
function(orv_plugin_package component name summary description depends)
  string(TOUPPER "${component}" key)
  set(CPACK_DEBIAN_${key}_PACKAGE_NAME "${name}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${key}_DESCRIPTION "${summary}\n${description}" PARENT_SCOPE)
  set(all "liborvale-pi0 (= ${ORV_DEB_VERSION})")
  if(depends)
    string(APPEND all ", ${depends}")
  endif()
  set(CPACK_DEBIAN_${key}_PACKAGE_DEPENDS "${all}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${key}_PACKAGE_SECTION graphics PARENT_SCOPE)
  set(ORV_PLUGIN_PACKAGES ${ORV_PLUGIN_PACKAGES} ${component} PARENT_SCOPE)

  # Debian's files for every package, only in the package (not a plain install).
  set(doc "${CMAKE_INSTALL_DATAROOTDIR}/doc/${name}")
  install(FILES "${CMAKE_CURRENT_SOURCE_DIR}/copyright" DESTINATION "${doc}" COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES "${ORV_CHANGELOG_GZ}" DESTINATION "${doc}" COMPONENT ${component} EXCLUDE_FROM_ALL)
  set(overrides "${CMAKE_CURRENT_BINARY_DIR}/lintian/${name}")
  file(READ "${CMAKE_CURRENT_SOURCE_DIR}/lintian-overrides" text)
  string(REGEX REPLACE "(^|\n)orvale:" "\\1${name}:" text "${text}")
  file(WRITE "${overrides}" "${text}")
  install(FILES "${overrides}" DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides" COMPONENT ${component}
          EXCLUDE_FROM_ALL)
endfunction()

if(TARGET file-pi)
  orv_plugin_package(gimp gimp-plugin-orvale-pi "Pi pictures in GIMP: open and export 16-colour Pi files"
    "GIMP 2.10's file plug-in for the Japanese 16-colour Pi format, through\nliborvale-pi: Open shows a Pi picture as an indexed image of its 16\ncolours, its comment as the image's comment, its position as the layer's\noffsets and its aspect as the resolution; Export As writes an indexed\nimage of at most 16 colours as a Pi file."
    "gimp (>= 2.10)")
endif()
if(TARGET orv_magick_pi)
  orv_plugin_package(imagemagick imagemagick-6-coder-orvale-pi "Pi pictures in ImageMagick: the PI coder"
    "ImageMagick 6's coder for the Japanese 16-colour Pi format, through\nliborvale-pi: identify, convert, mogrify and every program built on\nMagickCore read x.pi (or PI:file) as a 16-colour picture with its comment\nand position, and write pictures of at most 16 colours as Pi files."
    "")
endif()
if(ORV_PLUGIN_PYTHON)
  orv_plugin_package(python python3-orvale-pi "Pi pictures in Python's Pillow: the orvale_pi module"
    "The Python 3 package orvale_pi: importing it lets Pillow open Japanese\n16-colour Pi pictures as mode P images (with their comment, position and\naspect in info) and save mode P images of at most 16 colours as Pi files,\nthrough liborvale-pi."
    "python3:any, python3-pil")
  # Pure Python over the library through ctypes: one package for every architecture.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
endif()
