# 3.x targets behind the proxy and the 3.0 front, libombrel3.so: fresh processes against the
# mock target's 3.x variants.
include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)

add_executable(v3_test ${CMAKE_CURRENT_LIST_DIR}/v3_test.cpp)
target_compile_options(v3_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(v3_test PRIVATE ombrel_driver gtest_main)
gtest_discover_tests(v3_test)
