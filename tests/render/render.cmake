# The writers, in process: byte dumps, attribute templates, flag lines, and the mechanism
# parameters and initialisation arguments of today's vocabulary.
ombrel_test(bytes_test LIBS ombrel_obj DISCOVERY_TIMEOUT 60)
ombrel_test(attrs_test LIBS ombrel_obj DISCOVERY_TIMEOUT 60)
ombrel_test(flags_test LIBS ombrel_obj)
ombrel_test(mechanism_params_test LIBS ombrel_obj)

# NSS's headers, where they are installed, give the layouts the records are checked against.
if(EXISTS /usr/include/nss/pkcs11t.h AND EXISTS /usr/include/nspr/prtypes.h AND
   EXISTS /usr/include/p11-kit-1/p11-kit/pkcs11.h)
  add_library(params_abi_probe STATIC ${OMBREL_TESTS_DIR}/support/params_abi_probe.c)
  target_include_directories(params_abi_probe PRIVATE /usr/include/nss /usr/include/nspr
                             ${OMBREL_TESTS_DIR}/support)
  add_library(params_abi_probe_p11kit STATIC
              ${OMBREL_TESTS_DIR}/support/params_abi_probe_p11kit.c)
  target_include_directories(params_abi_probe_p11kit PRIVATE /usr/include/p11-kit-1
                             ${OMBREL_TESTS_DIR}/support)
  target_link_libraries(params_abi_probe PUBLIC params_abi_probe_p11kit)
  target_link_libraries(mechanism_params_test PRIVATE params_abi_probe)
  target_compile_definitions(mechanism_params_test PRIVATE OMBREL_NSS_PROBE)
endif()
