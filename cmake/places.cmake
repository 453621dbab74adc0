# Address-field offers benchmark: build/perf/offers_bench
add_executable(offers_bench ${CMAKE_SOURCE_DIR}/perf/offers_bench.cpp)
target_link_libraries(offers_bench PRIVATE tolvacore)
set_target_properties(offers_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/perf)
