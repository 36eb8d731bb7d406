# The record options (thread, time, process) in fresh processes through the mock target, and
# the time texts in process.
include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)

add_executable(records_test ${CMAKE_CURRENT_LIST_DIR}/records_test.cpp)
target_compile_options(records_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(records_test PRIVATE ombrel_driver gtest_main pthread)
gtest_discover_tests(records_test)

add_executable(stamps_test ${CMAKE_CURRENT_LIST_DIR}/stamps_test.cpp)
target_compile_options(stamps_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(stamps_test PRIVATE ombrel_obj gtest_main)
gtest_discover_tests(stamps_test)
