# Page start-up benchmarks: build/perf/pages_startup (our start-up path) and build/perf/webkit_floor (the
# least a WebKitGTK program does). perf/pages_startup.sh runs both.
add_executable(pages_startup ${CMAKE_SOURCE_DIR}/perf/pages_startup.cpp)
target_link_libraries(pages_startup PRIVATE tolvacore)
set_target_properties(pages_startup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/perf)
add_dependencies(pages_startup tolvawebprocess)
add_executable(webkit_floor ${CMAKE_SOURCE_DIR}/perf/webkit_floor.c)
target_link_libraries(webkit_floor PRIVATE PkgConfig::DEPS)
set_target_properties(webkit_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/perf)
