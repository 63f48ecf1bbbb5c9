# The Debian packages, made by CPack's DEB generator (scripts/package.sh runs it): one package
# per group of install components. orvale holds the "program" and "debian" components (not
# "manual": the package has its manual pages compressed); each plug-in's package its own
# component (dist/plugin_packages.cmake). Dependencies are found by dpkg-shlibdeps, the version
# is the project's.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvale)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Orvale developers")
set(CPACK_PACKAGE_CONTACT "Orvale Developers <developers@orvale.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen viewer for 16-colour Pi pictures")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvale shows pictures in the Japanese Pi format exactly as the DOS/V viewer
of the same command line did: its options, its Shift-JIS messages, its keys
and its 640x480 16-colour VGA screen, run on a small emulated PC of its own,
in a window, headless with PNG snapshots, or in a terminal.

The package also holds pi2png, which converts Pi pictures to PNG files and
makes the thumbnails that file managers show, pi-write, which writes Pi
pictures from palette PNGs, the MIME type image/x-pi and a menu entry that
opens Pi pictures from the desktop.")

include("${CMAKE_CURRENT_LIST_DIR}/plugin_packages.cmake")
set(CPACK_COMPONENTS_ALL program debian ${ORV_PLUGIN_PACKAGES})

include(CPack)
cpack_add_component_group(orvale)
cpack_add_component(program GROUP orvale)
cpack_add_component(debian GROUP orvale)
