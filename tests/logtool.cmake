# The ombrel-log command on golden logs, bad input and real runs; the reader in process.
include(GoogleTest)
find_program(OMBREL_LOGTOOL_PYTHON NAMES python3)
add_executable(logtool_test ${CMAKE_CURRENT_LIST_DIR}/logtool/logtool_test.cpp)
target_compile_options(logtool_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(logtool_test PRIVATE gtest_main)
target_compile_definitions(logtool_test PRIVATE OMBREL_LOGTOOL="$<TARGET_FILE:ombrel-log>"
                           OMBREL_LOGTOOL_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/logtool/golden")
add_dependencies(logtool_test ombrel-log)
gtest_discover_tests(logtool_test PROPERTIES LABELS logtool TIMEOUT 120)

# The page in the machine's headless Chromium, driven by puppeteer-core (`npm ci` in
# tests/logtool/browser, which ./run test does). The pages and a screenshot stay in
# logtool-page/ of the build folder. Skipped, saying why, when the browser cannot start.
find_program(OMBREL_NODE NAMES node nodejs)
if(OMBREL_NODE)
  add_test(NAME logtool.page
           COMMAND ${OMBREL_NODE} ${CMAKE_CURRENT_LIST_DIR}/logtool/browser/page_test.js
                   $<TARGET_FILE:ombrel-log> ${CMAKE_CURRENT_LIST_DIR}/logtool/golden
                   ${CMAKE_CURRENT_BINARY_DIR}/logtool-page)
  set_tests_properties(logtool.page PROPERTIES LABELS logtool TIMEOUT 180 SKIP_RETURN_CODE 77)
else()
  message(STATUS "logtool: no node, the page test is left out")
endif()

# normalize and diff on real runs: the demo's pkcs11-tool steps, twice, through the plain proxy
# (an uninstrumented client cannot load the sanitizer build; the 32-bit proxy does not fit the
# machine's 64-bit clients).
if(OMBREL_LOGTOOL_PYTHON AND NOT OMBREL_SANITIZE AND NOT OMBREL_M32)
  add_test(NAME logtool.demo-runs
           COMMAND ${OMBREL_LOGTOOL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/logtool/demo_runs.py
                   $<TARGET_FILE:ombrel-log> $<TARGET_FILE:ombrel>)
  set_tests_properties(logtool.demo-runs PROPERTIES LABELS "logtool;e2e" TIMEOUT 180
                       SKIP_RETURN_CODE 77)
endif()

# The JSON of every golden log against the schema table of the README.
if(OMBREL_LOGTOOL_PYTHON)
  add_test(NAME logtool.json-schema
           COMMAND ${OMBREL_LOGTOOL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/logtool/json_schema.py
                   $<TARGET_FILE:ombrel-log> ${CMAKE_SOURCE_DIR}/README.md
                   ${CMAKE_CURRENT_LIST_DIR}/logtool/golden)
  set_tests_properties(logtool.json-schema PROPERTIES LABELS logtool TIMEOUT 60)
endif()

add_executable(logtool_reader_test ${CMAKE_CURRENT_LIST_DIR}/logtool/reader_test.cpp)
target_compile_options(logtool_reader_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(logtool_reader_test PRIVATE ombrel_read gtest_main)
gtest_discover_tests(logtool_reader_test PROPERTIES LABELS logtool)

add_executable(udiff_test ${CMAKE_CURRENT_LIST_DIR}/logtool/udiff_test.cpp)
target_compile_options(udiff_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(udiff_test PRIVATE ombrel_udiff gtest_main)
gtest_discover_tests(udiff_test PROPERTIES LABELS logtool)
