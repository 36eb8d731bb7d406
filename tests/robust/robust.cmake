# Robustness: many threads at once, faults of the host's environment, hostile input. The
# threaded suites run in the ThreadSanitizer build too (./run test builds only their targets).
include(${OMBREL_TESTS_DIR}/mock/harness.cmake)

add_library(ombrel_log_check STATIC ${CMAKE_CURRENT_LIST_DIR}/log_check.cpp)
target_include_directories(ombrel_log_check PUBLIC ${OMBREL_TESTS_DIR})
target_compile_options(ombrel_log_check PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(ombrel_log_check PUBLIC ombrel_read)

# Fresh processes that load libombrel.so against the mock target.
ombrel_test(concurrency_test LIBS ombrel_log_check ombrel_driver LABELS robust
            PROPERTIES TIMEOUT 120)
ombrel_test(faults_test LIBS ombrel_log_check ombrel_driver LABELS robust
            PROPERTIES TIMEOUT 120)
ombrel_test(hostile_test LIBS ombrel_record_case LABELS robust PROPERTIES TIMEOUT 120)

# Cancellation and signals: what the host must never meet from the log.
ombrel_test(host_test LIBS ombrel_log_check ombrel_driver LABELS robust
            PROPERTIES TIMEOUT 60)

# The core linked into the test: the unload hook called by hand, the widths of this build.
ombrel_test(inprocess_test LIBS ombrel_obj ombrel_log_check ombrel_driver LABELS robust
            PROPERTIES TIMEOUT 60)

# A real multi-threaded client on SoftHSM2, a 64-bit module on this machine.
if(NOT OMBREL_M32)
  ombrel_test(softhsm_threads_test LIBS ombrel_log_check ombrel_driver LABELS robust
              PROPERTIES TIMEOUT 120)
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
if(OMBREL_VALGRIND AND NOT OMBREL_SANITIZE AND NOT OMBREL_TSAN AND NOT OMBREL_M32)
  set(OMBREL_VALGRIND_CMD ${OMBREL_VALGRIND} --error-exitcode=1 --leak-check=full --quiet)
  ombrel_test(robust.valgrind.concurrency
              COMMAND ${OMBREL_VALGRIND_CMD} $<TARGET_FILE:concurrency_test>
              LABELS robust valgrind PROPERTIES TIMEOUT 120 ENVIRONMENT OMBREL_ROBUST_CALLS=100)
  ombrel_test(robust.valgrind.faults
              COMMAND ${OMBREL_VALGRIND_CMD} $<TARGET_FILE:faults_test>
                      --gtest_filter=-*Crashes*:*OtherThreadsWrite*:*AnotherThreadBinds*:*BeingBound*
              LABELS robust valgrind PROPERTIES TIMEOUT 120)
  ombrel_test(robust.valgrind.inprocess COMMAND ${OMBREL_VALGRIND_CMD} $<TARGET_FILE:inprocess_test>
              LABELS robust valgrind PROPERTIES TIMEOUT 120)
  ombrel_test(robust.valgrind.fuzz-corpus
              COMMAND ${OMBREL_VALGRIND_CMD} $<TARGET_FILE:ombrel_render_fuzz_replay>
                      ${CMAKE_SOURCE_DIR}/fuzz/corpus/render
              LABELS robust valgrind PROPERTIES TIMEOUT 120)
endif()

# Thread checkers on a threaded host through the plain proxy, with SoftHSM2 (a 64-bit module) as
# target: the host built with ThreadSanitizer, and the plain host under helgrind and drd. Not in
# the sanitizer builds, whose proxy is no plain one.
if(NOT OMBREL_M32 AND NOT OMBREL_SANITIZE AND NOT OMBREL_TSAN)
  include(${OMBREL_TESTS_DIR}/support/softhsm.cmake)
  add_executable(ombrel_threads_app ${CMAKE_CURRENT_LIST_DIR}/threads_app.cpp)
  add_executable(ombrel_threads_app_thread ${CMAKE_CURRENT_LIST_DIR}/threads_app.cpp)
  target_compile_options(ombrel_threads_app_thread PRIVATE -fsanitize=thread
                         -fno-omit-frame-pointer)
  target_link_options(ombrel_threads_app_thread PRIVATE -fsanitize=thread)
  foreach(app ombrel_threads_app ombrel_threads_app_thread)
    target_compile_options(${app} PRIVATE ${OMBREL_WARNINGS})
    target_link_libraries(${app} PRIVATE ombrel_app_support pthread)
  endforeach()
  ombrel_test(checkers_test LIBS ombrel_softhsm ombrel_log_check
              DEPENDS ombrel_threads_app ombrel_threads_app_thread
              DEFINITIONS OMBREL_THREADS_APP="$<TARGET_FILE:ombrel_threads_app>"
                          OMBREL_THREADS_APP_THREAD="$<TARGET_FILE:ombrel_threads_app_thread>"
                          $<$<BOOL:${OMBREL_VALGRIND}>:OMBREL_VALGRIND="${OMBREL_VALGRIND}">
              LABELS robust PROPERTIES TIMEOUT 300)
endif()
