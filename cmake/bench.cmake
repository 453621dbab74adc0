# The automation harness moves its off-screen room and sends real input through Xlib/XTest.
pkg_check_modules(BENCHX11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(tolvacore PUBLIC PkgConfig::BENCHX11)
