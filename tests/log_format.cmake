# The log's formatter against printf, in process.
add_executable(log_format_test ${CMAKE_CURRENT_LIST_DIR}/log_format_test.cpp)
target_include_directories(log_format_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(log_format_test PRIVATE ${OMBREL_WARNINGS} -Wno-format-nonliteral)
target_link_libraries(log_format_test PRIVATE ombrel_obj gtest_main)
gtest_discover_tests(log_format_test)
