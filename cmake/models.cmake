# Session benchmark: build/perf/session_bench
add_executable(session_bench ${CMAKE_SOURCE_DIR}/perf/session_bench.cpp)
target_link_libraries(session_bench PRIVATE tolvacore)
set_target_properties(session_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/perf)
