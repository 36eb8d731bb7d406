# Encryption, digest, signature, key and random-number wrappers: records through the mock
# target in fresh processes; and an application on a real SoftHSM2 token, directly and through
# the proxy.
include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)

add_executable(crypto_test ${CMAKE_CURRENT_LIST_DIR}/crypto_test.cpp)
target_compile_options(crypto_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(crypto_test PRIVATE ombrel_driver gtest_main)
gtest_discover_tests(crypto_test DISCOVERY_TIMEOUT 60)

# SoftHSM2 is a 64-bit module on this machine.
if(NOT OMBREL_M32)
  add_executable(crypto_app ${CMAKE_CURRENT_LIST_DIR}/apps/crypto_app.cpp)
  target_include_directories(crypto_app PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_compile_options(crypto_app PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(crypto_app PRIVATE ${CMAKE_DL_LIBS})

  find_program(OMBREL_CRYPTO_SOFTHSM_UTIL softhsm2-util)
  if(NOT OMBREL_CRYPTO_SOFTHSM_UTIL)
    set(OMBREL_CRYPTO_SOFTHSM_UTIL /usr/bin/softhsm2-util)
  endif()
  add_executable(crypto_softhsm_test ${CMAKE_CURRENT_LIST_DIR}/crypto_softhsm_test.cpp)
  target_compile_options(crypto_softhsm_test PRIVATE ${OMBREL_WARNINGS})
  target_compile_definitions(crypto_softhsm_test PRIVATE
      OMBREL_CRYPTO_APP="$<TARGET_FILE:crypto_app>"
      OMBREL_SOFTHSM_MODULE="/usr/lib/softhsm/libsofthsm2.so"
      OMBREL_SOFTHSM_UTIL="${OMBREL_CRYPTO_SOFTHSM_UTIL}"
      $<$<BOOL:${OMBREL_SANITIZE}>:OMBREL_SANITIZE>)
  target_link_libraries(crypto_softhsm_test PRIVATE ombrel_driver gtest_main)
  add_dependencies(crypto_softhsm_test crypto_app)
  gtest_discover_tests(crypto_softhsm_test PROPERTIES TIMEOUT 120 LABELS softhsm)
endif()
