# The ombrel-log command on golden logs, bad input and real runs.
find_program(OMBREL_LOGTOOL_PYTHON NAMES python3)
ombrel_test(logtool_test DEPENDS ombrel-log
            DEFINITIONS OMBREL_LOGTOOL="$<TARGET_FILE:ombrel-log>"
                        OMBREL_LOGTOOL_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/golden"
            LABELS logtool PROPERTIES TIMEOUT 120)

# The page in the machine's headless Chromium, driven by puppeteer-core (`npm ci` in
# tests/logtool/browser, which ./run test does). The pages of the golden logs and the
# screenshots stay in logtool-page/ of the build folder (the million-record page itself, as big
# as its log, is removed). Skipped, saying why, when the browser cannot start.
find_program(OMBREL_NODE NAMES node nodejs)
if(OMBREL_NODE)
  ombrel_test(logtool.page
              COMMAND ${OMBREL_NODE} ${CMAKE_CURRENT_LIST_DIR}/browser/page_test.js
                      $<TARGET_FILE:ombrel-log> ${CMAKE_CURRENT_LIST_DIR}/golden
                      ${CMAKE_CURRENT_BINARY_DIR}/logtool-page
              LABELS logtool PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
  # The trace and otlp files read by the parsers of the engines that take them (`npm ci` in
  # tests/logtool/engines, which ./run test does).
  ombrel_test(logtool.engines
              COMMAND ${OMBREL_NODE} ${CMAKE_CURRENT_LIST_DIR}/engines/engines_test.mjs
                      $<TARGET_FILE:ombrel-log> ${CMAKE_CURRENT_LIST_DIR}/golden
              LABELS logtool PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
else()
  message(STATUS "logtool: no node, the page and engines tests are left out")
endif()

# normalize and diff on real runs: the demo's pkcs11-tool steps, twice, through the plain proxy
# (an uninstrumented client cannot load the sanitizer build; the 32-bit proxy does not fit the
# machine's 64-bit clients).
if(OMBREL_LOGTOOL_PYTHON AND NOT OMBREL_SANITIZE AND NOT OMBREL_M32)
  ombrel_test(logtool.demo-runs
              COMMAND ${OMBREL_LOGTOOL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/demo_runs.py
                      $<TARGET_FILE:ombrel-log> $<TARGET_FILE:ombrel>
              LABELS logtool e2e PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()

# Logs of real clients through the plain proxy in front of SoftHSM2: many loads appended to one
# file.
if(OMBREL_LOGTOOL_PYTHON AND NOT OMBREL_SANITIZE AND NOT OMBREL_M32)
  ombrel_test(logtool.live-logs
              COMMAND ${OMBREL_LOGTOOL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/live_logs.py
                      $<TARGET_FILE:ombrel-log> $<TARGET_FILE:ombrel>
              LABELS logtool e2e PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()

# The JSON of every golden log against the schema table of the README.
if(OMBREL_LOGTOOL_PYTHON)
  ombrel_test(logtool.json-schema
              COMMAND ${OMBREL_LOGTOOL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/json_schema.py
                      $<TARGET_FILE:ombrel-log> ${CMAKE_SOURCE_DIR}/README.md
                      ${CMAKE_CURRENT_LIST_DIR}/golden
              LABELS logtool PROPERTIES TIMEOUT 60)
endif()

# The unified diff of ombrel-log diff and the golden tests, in process.
ombrel_test(udiff_test LIBS ombrel_udiff LABELS logtool)

# Failures told apart from answers to probes, in process.
ombrel_test(outcome_test LIBS ombrel_logtool LABELS logtool)

# The manual pages installed by cmake --install and readable with man -l.
if(OMBREL_LOGTOOL_PYTHON)
  ombrel_test(logtool.man-pages
              COMMAND ${OMBREL_LOGTOOL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/man_pages.py
                      ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR}
              LABELS logtool PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
endif()

# The summary's percentiles, in process.
ombrel_test(summary_test LIBS ombrel_logtool LABELS logtool)
