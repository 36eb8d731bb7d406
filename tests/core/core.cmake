# The log core: its write path on its own (many threads, a pipe and a file, both paths; in the
# ThreadSanitizer build too); its formatter against printf in process; the record options (thread, time,
# process) in fresh processes through the mock target; no allocation per call.
ombrel_test(commit_test LIBS ombrel_obj LABELS core PROPERTIES TIMEOUT 120)
ombrel_test(log_format_test LIBS ombrel_obj OPTIONS -Wno-format-nonliteral)

include(${OMBREL_TESTS_DIR}/mock/harness.cmake)
ombrel_test(records_test LIBS ombrel_driver pthread)

# The allocation test replaces malloc, which the sanitizers' runtimes own.
if(NOT OMBREL_SANITIZE)
  ombrel_test(alloc_test LIBS ombrel_obj ombrel_driver)
endif()
