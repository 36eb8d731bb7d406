# Slot, token and session wrappers: through the mock target in fresh processes, and a real
# SoftHSM2 token (the machine's 64-bit module) directly and through the proxy.
include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)

add_executable(slot_session_test ${CMAKE_CURRENT_LIST_DIR}/slot_session_test.cpp)
target_compile_options(slot_session_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(slot_session_test PRIVATE ombrel_driver gtest_main)
gtest_discover_tests(slot_session_test DISCOVERY_TIMEOUT 60)

# SoftHSM2 is a 64-bit module on this machine.
if(NOT OMBREL_M32)
  add_executable(slot_session_app ${CMAKE_CURRENT_LIST_DIR}/apps/slot_session_app.cpp)
  target_include_directories(slot_session_app PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_compile_options(slot_session_app PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(slot_session_app PRIVATE ${CMAKE_DL_LIBS})

  find_program(OMBREL_SOFTHSM_UTIL softhsm2-util)
  if(NOT OMBREL_SOFTHSM_UTIL)
    set(OMBREL_SOFTHSM_UTIL /usr/bin/softhsm2-util)
  endif()
  add_executable(slot_session_softhsm_test ${CMAKE_CURRENT_LIST_DIR}/slot_session_softhsm_test.cpp)
  target_compile_options(slot_session_softhsm_test PRIVATE ${OMBREL_WARNINGS})
  target_compile_definitions(slot_session_softhsm_test PRIVATE
      OMBREL_SLOT_SESSION_APP="$<TARGET_FILE:slot_session_app>"
      OMBREL_SOFTHSM_MODULE="/usr/lib/softhsm/libsofthsm2.so"
      OMBREL_SOFTHSM_UTIL="${OMBREL_SOFTHSM_UTIL}")
  target_link_libraries(slot_session_softhsm_test PRIVATE ombrel_driver gtest_main)
  add_dependencies(slot_session_softhsm_test slot_session_app)
  gtest_discover_tests(slot_session_softhsm_test PROPERTIES TIMEOUT 120 LABELS softhsm)
endif()
