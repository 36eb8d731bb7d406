# Slot, token and session wrappers: through the mock target in fresh processes, and a real
# SoftHSM2 token (the machine's 64-bit module) directly and through the proxy.
include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)

add_executable(slot_session_test ${CMAKE_CURRENT_LIST_DIR}/slot_session_test.cpp)
target_compile_options(slot_session_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(slot_session_test PRIVATE ombrel_record_case gtest_main)
gtest_discover_tests(slot_session_test DISCOVERY_TIMEOUT 60)

# SoftHSM2 is a 64-bit module on this machine.
if(NOT OMBREL_M32)
  include(${CMAKE_CURRENT_LIST_DIR}/support/softhsm.cmake)
  ombrel_softhsm_app_test(slot_session)
endif()
