# The ombrel-log command on golden logs, bad input and real runs; the reader in process.
include(GoogleTest)
add_executable(logtool_test ${CMAKE_CURRENT_LIST_DIR}/logtool/logtool_test.cpp)
target_compile_options(logtool_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(logtool_test PRIVATE gtest_main)
target_compile_definitions(logtool_test PRIVATE OMBREL_LOGTOOL="$<TARGET_FILE:ombrel-log>"
                           OMBREL_LOGTOOL_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/logtool/golden")
add_dependencies(logtool_test ombrel-log)
gtest_discover_tests(logtool_test PROPERTIES LABELS logtool TIMEOUT 120)
