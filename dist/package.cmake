# The Debian packages, made by CPack's DEB generator (scripts/package.sh runs it): orvale, with
# the "program" and "debian" install components (not "manual": the packages have their manual
# pages compressed); liborvale-pi0, the shared library ("library", "library_debian");
# liborvale-pi-dev, what a program is built against it with ("development",
# "development_debian"); and a package for each plug-in (plugins/package.cmake). Their
# dependencies are found by dpkg-shlibdeps, the library's own besides, and their version is the
# project's.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvale)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Orvale developers")
set(CPACK_PACKAGE_CONTACT "Orvale Developers <developers@orvale.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program debian library library_debian development development_debian)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
foreach(component program debian)
  string(TOUPPER ${component} c)
  set(CPACK_COMPONENT_${c}_GROUP orvale)
endforeach()
foreach(component library library_debian)
  string(TOUPPER ${component} c)
  set(CPACK_COMPONENT_${c}_GROUP libpi)
endforeach()
foreach(component development development_debian)
  string(TOUPPER ${component} c)
  set(CPACK_COMPONENT_${c}_GROUP libpidev)
endforeach()

set(CPACK_DEBIAN_PACKAGE_NAME orvale)
set(CPACK_DEBIAN_ORVALE_PACKAGE_NAME orvale)
set(CPACK_DEBIAN_LIBPI_PACKAGE_NAME liborvale-pi0)
set(CPACK_DEBIAN_LIBPIDEV_PACKAGE_NAME liborvale-pi-dev)
set(ORV_DEB_VERSION "${PROJECT_VERSION}-1")  # CPACK_DEBIAN_PACKAGE_RELEASE below
foreach(group LIBPI LIBPIDEV)
  set(CPACK_DEBIAN_${group}_PACKAGE_SOURCE orvale)
endforeach()
# pi2png and pi-write use the library; dpkg-shlibdeps finds it in the build, but its shlibs
# only in the package being made, so the dependency is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/lib")
# orv loads libarchive when a run first opens an archive (src/platform/archive_library.h), so
# dpkg-shlibdeps does not see it: it is named here.
set(CPACK_DEBIAN_ORVALE_PACKAGE_DEPENDS "liborvale-pi0 (= ${ORV_DEB_VERSION}), libarchive13 (>= 3.6)")
set(CPACK_DEBIAN_LIBPIDEV_PACKAGE_DEPENDS "liborvale-pi0 (= ${ORV_DEB_VERSION})")
set(CPACK_DEBIAN_LIBPI_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIBPIDEV_PACKAGE_SECTION libdevel)
# The library's symbols (ORVALE_PI_0), its shlibs and the ldconfig trigger.
set(ORV_LIBRARY_CONTROL "${CMAKE_CURRENT_SOURCE_DIR}/liborvale-pi0")
set(CPACK_DEBIAN_LIBPI_PACKAGE_CONTROL_EXTRA
    "${ORV_LIBRARY_CONTROL}/symbols;${ORV_LIBRARY_CONTROL}/shlibs;${ORV_LIBRARY_CONTROL}/triggers")
set(CPACK_DEBIAN_LIBPI_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_LIBPI_DESCRIPTION "decoder and encoder of 16-colour Pi pictures
liborvale-pi reads and writes pictures in the Japanese Pi format of 16
colours, with the decoder of the Orvale viewer: exact, fast, and safe on
damaged or hostile files, with memory bounded whatever a header declares.
.
This package holds the shared library.")
set(CPACK_DEBIAN_LIBPIDEV_DESCRIPTION "decoder and encoder of 16-colour Pi pictures (development files)
liborvale-pi reads and writes pictures in the Japanese Pi format of 16
colours, with the decoder of the Orvale viewer: exact, fast, and safe on
damaged or hostile files, with memory bounded whatever a header declares.
.
This package holds the header, the pkg-config file and the manual page
orvale-pi(3) that programs are built against the library with.")
# Debian's revision of the release: the package is ours, but a fix to the packaging alone can
# then be shipped without a new release, and Debian's rules for such packages (a
# changelog.Debian.gz) hold. It must agree with dist/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Each package's summary and description, the summary its first line.
set(CPACK_DEBIAN_ORVALE_DESCRIPTION "full-screen viewer for 16-colour Pi pictures
Orvale shows pictures in the Japanese Pi format exactly as the DOS/V viewer
of the same command line did: its options, its Shift-JIS messages, its keys
and its 640x480 16-colour VGA screen, run on a small emulated PC of its own,
in a window, headless with PNG snapshots, or in a terminal.

The package also holds pi2png, which converts Pi pictures to PNG files and
makes the thumbnails that file managers show, pi-write, which writes Pi
pictures from palette PNGs, the MIME type image/x-pi and a menu entry that
opens Pi pictures from the desktop.")

include("${PROJECT_SOURCE_DIR}/plugins/package.cmake")

include(CPack)
