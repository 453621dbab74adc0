# The automation harness moves its off-screen room and sends real input through Xlib/XTest.
pkg_check_modules(BENCHX11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(tolva_bench PUBLIC PkgConfig::BENCHX11)

# A small stand-in browser that serves the harness, for driving it end to end from the tests.
add_executable(tolva-bench-stage EXCLUDE_FROM_ALL
  ${CMAKE_SOURCE_DIR}/tests/bench/stage/main.cpp ${CMAKE_SOURCE_DIR}/tests/bench/StageHost.cpp)
target_include_directories(tolva-bench-stage PRIVATE ${CMAKE_SOURCE_DIR}/tests/bench)
target_link_libraries(tolva-bench-stage PRIVATE tolvacore)
cmake_language(DEFER CALL add_dependencies test_bench tolva-bench-stage)
