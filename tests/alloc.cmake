# No allocation per call. The test replaces malloc, which the sanitizers' runtimes own.
if(NOT OMBREL_SANITIZE)
  include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)
  add_executable(alloc_test ${CMAKE_CURRENT_LIST_DIR}/alloc_test.cpp)
  target_compile_options(alloc_test PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(alloc_test PRIVATE ombrel_obj ombrel_driver gtest_main)
  gtest_discover_tests(alloc_test)
endif()
