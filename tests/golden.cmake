# A whole application-like session through the mock target, compared with a reviewed log.
include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)

add_executable(golden_test ${CMAKE_CURRENT_LIST_DIR}/golden_test.cpp)
target_compile_options(golden_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(golden_test PRIVATE ombrel_driver ombrel_udiff gtest_main)
target_compile_definitions(golden_test PRIVATE
    OMBREL_GOLDEN_FILE="${CMAKE_CURRENT_LIST_DIR}/golden/session.log"
    OMBREL_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
gtest_discover_tests(golden_test)
