# The word current of OMBRELOPTIONS, in fresh processes.
include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)

add_executable(current_test ${CMAKE_CURRENT_LIST_DIR}/current_test.cpp)
target_compile_options(current_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(current_test PRIVATE ombrel_driver gtest_main)
gtest_discover_tests(current_test)
