# The Debian packages, made by CPack's DEB generator (scripts/package.sh runs it): orvale,
# holding the "program" and "debian" install components (not "manual": the package has its
# manual pages compressed), and a package for each plug-in (plugins/package.cmake), each with
# its dependencies found by dpkg-shlibdeps and the project's version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvale)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Orvale developers")
set(CPACK_PACKAGE_CONTACT "Orvale Developers <developers@orvale.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program debian)
set(CPACK_COMPONENT_PROGRAM_GROUP orvale)
set(CPACK_COMPONENT_DEBIAN_GROUP orvale)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)

set(CPACK_DEBIAN_PACKAGE_NAME orvale)
set(CPACK_DEBIAN_ORVALE_PACKAGE_NAME orvale)
# Debian's revision of the release: the package is ours, but a fix to the packaging alone can
# then be shipped without a new release, and Debian's rules for such packages (a
# changelog.Debian.gz) hold. It must agree with dist/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Each package's synopsis is the first line of its description (a summary of the project's
# would head every package's).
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
