# End-to-end tests: real PKCS #11 applications run against SoftHSM2 directly and through the
# proxy, on a fresh token per test. They need the machine's 64-bit modules and clients.
if(OMBREL_M32)
  return()
endif()

# PyKCS11 comes from the distribution's python3-pykcs11, which lives with the system
# interpreter; a python3 earlier on PATH (pyenv, a venv) may not see it.
find_program(OMBREL_E2E_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT OMBREL_E2E_PYTHON)
  find_program(OMBREL_E2E_PYTHON NAMES python3)
endif()
if(NOT OMBREL_E2E_PYTHON)
  message(STATUS "e2e: no python3, end-to-end tests left out")
  return()
endif()

add_library(ombrel_e2e_callcount MODULE ${CMAKE_CURRENT_LIST_DIR}/callcount.cpp)
target_include_directories(ombrel_e2e_callcount PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_compile_options(ombrel_e2e_callcount PRIVATE ${OMBREL_WARNINGS})
target_link_options(ombrel_e2e_callcount PRIVATE -Wl,-Bsymbolic)
target_link_libraries(ombrel_e2e_callcount PRIVATE ${CMAKE_DL_LIBS})

# A client that asks a module for each of its interfaces.
add_executable(ombrel_e2e_interfaces ${CMAKE_CURRENT_LIST_DIR}/interfaces.cpp)
target_include_directories(ombrel_e2e_interfaces PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_compile_options(ombrel_e2e_interfaces PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(ombrel_e2e_interfaces PRIVATE ${CMAKE_DL_LIBS})

include(${OMBREL_TESTS_DIR}/mock/harness.cmake)
set(OMBREL_E2E_ARGS --proxy $<TARGET_FILE:ombrel> --counter $<TARGET_FILE:ombrel_e2e_callcount>
    --proxy3 $<TARGET_FILE:ombrel3> --mock3 $<TARGET_FILE:ombrel_mock_v30>
    --interfaces $<TARGET_FILE:ombrel_e2e_interfaces> --logtool $<TARGET_FILE:ombrel-log>)
if(OMBREL_SANITIZE)
  # The clients are not built with the sanitizers: the runtime has to come first in the process.
  # libstdc++ with it, or C++ modules that throw (PyKCS11's) abort in the runtime's interceptor.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE OMBREL_E2E_ASAN OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so.6
                  OUTPUT_VARIABLE OMBREL_E2E_STDCXX OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND OMBREL_E2E_ARGS --preload "${OMBREL_E2E_ASAN} ${OMBREL_E2E_STDCXX}")
endif()

set(OMBREL_E2E_CASES pkcs11-tool p11tool pykcs11 nss java today
    bad-missing-target bad-missing-log-dir bad-not-a-module v3-softhsm v3-mock v3-opensc)
foreach(case ${OMBREL_E2E_CASES})
  # 77: a client that is not installed on this machine.
  ombrel_test(e2e.${case}
              COMMAND ${OMBREL_E2E_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/run_e2e.py ${case}
                      ${OMBREL_E2E_ARGS}
              LABELS e2e PROPERTIES TIMEOUT 150 SKIP_RETURN_CODE 77)
endforeach()
