# Constant names, scalar formatters and flag lines, in process.
add_executable(render_tables_test ${CMAKE_CURRENT_SOURCE_DIR}/names_test.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/flags_test.cpp)
target_include_directories(render_tables_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(render_tables_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(render_tables_test PRIVATE ombrel_obj gtest_main)
gtest_discover_tests(render_tables_test)
