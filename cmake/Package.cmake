# The Debian package of vornview (./vorn.sh package): CPack's DEB generator
# over the install rules, with the dependencies dpkg-shlibdeps computes from
# the binary. SDL2 is loaded at run time for the window only, so it is a
# recommendation: without it the terminal, headless runs and PNG export work.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vornview)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "VORN team <vorn@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen viewer for ANSI art")
# (The summary above is the synopsis line; this is the text under it.)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Shows ANSI art, the CP437 text pictures in 16 colours of the BBS days, as a
PC with a VGA showed them: 80x25 and 80x50 text with smooth scan-line
scrolling, a 640x480 overview, and a file selection screen. It runs in a
window, in a terminal, or headless, and converts pictures to PNG, one or a
whole art pack at once.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsdl2-2.0-0")
# libarchive is loaded at run time too, when an archive is first read, and
# libtinfo when a terminal's entry is first read, so dpkg-shlibdeps sees
# neither. Nor does it see the C library's version that the binary's packed
# relocations (DT_RELR, src/CMakeLists.txt) need, which names no symbol:
# glibc 2.36.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13, libtinfo6, libc6 (>= 2.36)")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}_${PROJECT_VERSION}")
include(CPack)
