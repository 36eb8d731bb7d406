# Byte dumps, mechanisms and attribute templates, rendered in process.
foreach(name bytes_test attrs_test)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ombrel_obj gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_compile_options(${name} PRIVATE ${OMBREL_WARNINGS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endforeach()

# Mechanism parameters and initialisation arguments of today's vocabulary.
add_executable(mechanism_params_test ${CMAKE_CURRENT_LIST_DIR}/mechanism_params_test.cpp)
target_link_libraries(mechanism_params_test PRIVATE ombrel_obj gtest_main)
target_include_directories(mechanism_params_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_options(mechanism_params_test PRIVATE ${OMBREL_WARNINGS})
gtest_discover_tests(mechanism_params_test)
# NSS's headers, where they are installed, give the layouts the records are checked against.
if(EXISTS /usr/include/nss/pkcs11t.h AND EXISTS /usr/include/nspr/prtypes.h AND
   EXISTS /usr/include/p11-kit-1/p11-kit/pkcs11.h)
  add_library(params_abi_probe STATIC ${CMAKE_CURRENT_LIST_DIR}/support/params_abi_probe.c)
  target_include_directories(params_abi_probe PRIVATE /usr/include/nss /usr/include/nspr
                             ${CMAKE_CURRENT_LIST_DIR}/support)
  add_library(params_abi_probe_p11kit STATIC
              ${CMAKE_CURRENT_LIST_DIR}/support/params_abi_probe_p11kit.c)
  target_include_directories(params_abi_probe_p11kit PRIVATE /usr/include/p11-kit-1
                             ${CMAKE_CURRENT_LIST_DIR}/support)
  target_link_libraries(params_abi_probe PUBLIC params_abi_probe_p11kit)
  target_link_libraries(mechanism_params_test PRIVATE params_abi_probe)
  target_compile_definitions(mechanism_params_test PRIVATE OMBREL_NSS_PROBE)
endif()
