# Object management wrappers: whole records through the mock target, each case in a fresh
# process; and an application on a real SoftHSM2 token, directly and through the proxy.
include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)

add_executable(object_test ${CMAKE_CURRENT_LIST_DIR}/object_test.cpp)
target_compile_options(object_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(object_test PRIVATE ombrel_record_case gtest_main)
gtest_discover_tests(object_test)

# SoftHSM2 is a 64-bit module on this machine.
if(NOT OMBREL_M32)
  include(${CMAKE_CURRENT_LIST_DIR}/support/softhsm.cmake)
  ombrel_softhsm_app_test(object)
endif()
