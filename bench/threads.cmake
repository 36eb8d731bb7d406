# Many threads against SoftHSM2, directly and through the proxy; every proxied round's log is
# checked with the tests' log reader (64-bit module only).
if(OMBREL_M32 OR OMBREL_SANITIZE OR NOT OMBREL_TESTS)
  return()
endif()
add_executable(threads_bench ${CMAKE_CURRENT_LIST_DIR}/threads_bench.cpp)
target_include_directories(threads_bench PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_compile_options(threads_bench PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(threads_bench PRIVATE ombrel_log_check ${CMAKE_DL_LIBS} pthread)
add_dependencies(threads_bench ombrel)
