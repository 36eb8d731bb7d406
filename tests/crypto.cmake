# Encryption, digest, signature, key and random-number wrappers: records through the mock
# target in fresh processes; and an application on a real SoftHSM2 token, directly and through
# the proxy.
include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)

add_executable(crypto_test ${CMAKE_CURRENT_LIST_DIR}/crypto_test.cpp)
target_compile_options(crypto_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(crypto_test PRIVATE ombrel_record_case gtest_main)
gtest_discover_tests(crypto_test DISCOVERY_TIMEOUT 60)

# SoftHSM2 is a 64-bit module on this machine.
if(NOT OMBREL_M32)
  include(${CMAKE_CURRENT_LIST_DIR}/support/softhsm.cmake)
  ombrel_softhsm_app_test(crypto)
endif()
