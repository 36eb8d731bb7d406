# Renderer microbenchmarks (Google Benchmark). Not part of the tests: run build/.../render_bench,
# with OMBREL_BENCH_LOG=FILE to put the log on disk instead of /dev/null.
if(OMBREL_M32 OR OMBREL_SANITIZE)
  return()  # the installed benchmark library is 64-bit, and sanitizer figures mean nothing
endif()
find_package(benchmark QUIET)
if(NOT benchmark_FOUND)
  message(STATUS "bench: Google Benchmark not found, renderer benchmarks left out")
  return()
endif()
add_executable(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(render_bench PRIVATE ombrel_obj benchmark::benchmark)
target_compile_options(render_bench PRIVATE ${OMBREL_WARNINGS})
