# Robustness: many threads at once, faults of the host's environment, hostile input.
include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)

add_library(ombrel_log_check STATIC ${CMAKE_CURRENT_LIST_DIR}/robust/log_check.cpp)
target_include_directories(ombrel_log_check PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(ombrel_log_check PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(ombrel_log_check PUBLIC ombrel_read)

# Fresh processes that load libombrel.so against the mock target.
add_executable(robust_concurrency_test ${CMAKE_CURRENT_LIST_DIR}/robust/concurrency_test.cpp)
target_compile_options(robust_concurrency_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(robust_concurrency_test PRIVATE ombrel_log_check ombrel_driver gtest_main)
gtest_discover_tests(robust_concurrency_test PROPERTIES LABELS robust TIMEOUT 120)


add_executable(robust_faults_test ${CMAKE_CURRENT_LIST_DIR}/robust/faults_test.cpp)
target_compile_options(robust_faults_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(robust_faults_test PRIVATE ombrel_log_check ombrel_driver gtest_main)
gtest_discover_tests(robust_faults_test PROPERTIES LABELS robust TIMEOUT 120)

add_executable(robust_hostile_test ${CMAKE_CURRENT_LIST_DIR}/robust/hostile_test.cpp)
target_compile_options(robust_hostile_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(robust_hostile_test PRIVATE ombrel_record_case gtest_main)
gtest_discover_tests(robust_hostile_test PROPERTIES LABELS robust TIMEOUT 120)

# Cancellation and signals: what the host must never meet from the log.
add_executable(robust_host_test ${CMAKE_CURRENT_LIST_DIR}/robust/host_test.cpp)
target_compile_options(robust_host_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(robust_host_test PRIVATE ombrel_log_check ombrel_driver gtest_main)
gtest_discover_tests(robust_host_test PROPERTIES LABELS robust TIMEOUT 60)

# The core linked into the test: the unload hook called by hand, the widths of this build.
add_executable(robust_inprocess_test ${CMAKE_CURRENT_LIST_DIR}/robust/inprocess_test.cpp)
target_compile_options(robust_inprocess_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(robust_inprocess_test PRIVATE ombrel_obj ombrel_log_check ombrel_driver
                      gtest_main)
gtest_discover_tests(robust_inprocess_test PROPERTIES LABELS robust TIMEOUT 60)

# A real multi-threaded client on SoftHSM2, a 64-bit module on this machine.
if(NOT OMBREL_M32)
  add_executable(robust_softhsm_threads_test
                 ${CMAKE_CURRENT_LIST_DIR}/robust/softhsm_threads_test.cpp)
  target_compile_options(robust_softhsm_threads_test PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(robust_softhsm_threads_test PRIVATE ombrel_log_check ombrel_driver
                        gtest_main)
  gtest_discover_tests(robust_softhsm_threads_test PROPERTIES LABELS robust TIMEOUT 120)
endif()

# Hostile settings and values for the renderers.
include(${CMAKE_SOURCE_DIR}/fuzz/fuzz.cmake)
# The log reader's, after it: it uses the same libFuzzer probe.
include(${CMAKE_SOURCE_DIR}/fuzz/read_fuzz.cmake)

# The mock-target tests once more under valgrind, the concurrency run in a short mode: the plain
# build only (the sanitizers and valgrind do not mix, and the 32-bit build has no 32-bit
# valgrind runtime to rely on). Left out: the cases whose forked children end with other
# threads' memory still held (a crash, a fork among running threads), which valgrind reports as
# leaks of the child.
find_program(OMBREL_VALGRIND valgrind)
if(OMBREL_VALGRIND AND NOT OMBREL_SANITIZE AND NOT OMBREL_M32)
  set(OMBREL_VALGRIND_CMD ${OMBREL_VALGRIND} --error-exitcode=1 --leak-check=full --quiet)
  add_test(NAME robust.valgrind.concurrency
           COMMAND ${OMBREL_VALGRIND_CMD} $<TARGET_FILE:robust_concurrency_test>)
  add_test(NAME robust.valgrind.faults
           COMMAND ${OMBREL_VALGRIND_CMD} $<TARGET_FILE:robust_faults_test>
                   --gtest_filter=-*Crashes*:*OtherThreadsWrite*:*AnotherThreadBinds*:*BeingBound*)
  add_test(NAME robust.valgrind.inprocess
           COMMAND ${OMBREL_VALGRIND_CMD} $<TARGET_FILE:robust_inprocess_test>)
  add_test(NAME robust.valgrind.fuzz-corpus
           COMMAND ${OMBREL_VALGRIND_CMD} $<TARGET_FILE:ombrel_render_fuzz_replay>
                   ${CMAKE_SOURCE_DIR}/fuzz/corpus/render)
  set_tests_properties(robust.valgrind.concurrency robust.valgrind.faults
                       robust.valgrind.inprocess robust.valgrind.fuzz-corpus
                       PROPERTIES LABELS "robust;valgrind" TIMEOUT 120)
  set_tests_properties(robust.valgrind.concurrency PROPERTIES ENVIRONMENT OMBREL_ROBUST_CALLS=100)
endif()
