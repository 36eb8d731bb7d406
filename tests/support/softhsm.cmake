# What the tests and applications on the machine's SoftHSM2 token (a 64-bit module) share. Any
# fragment may include this file; the guard makes the targets once.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/../mock/harness.cmake)

find_program(OMBREL_SOFTHSM_UTIL softhsm2-util)
if(NOT OMBREL_SOFTHSM_UTIL)
  set(OMBREL_SOFTHSM_UTIL /usr/bin/softhsm2-util)
endif()

# The token fixture, the runs directly and through the proxy, the search for secrets.
add_library(ombrel_softhsm STATIC ${CMAKE_CURRENT_LIST_DIR}/softhsm.cpp)
target_compile_options(ombrel_softhsm PRIVATE ${OMBREL_WARNINGS})
target_compile_definitions(ombrel_softhsm PUBLIC
    OMBREL_SOFTHSM_MODULE="/usr/lib/softhsm/libsofthsm2.so"
    OMBREL_SOFTHSM_UTIL="${OMBREL_SOFTHSM_UTIL}")
target_link_libraries(ombrel_softhsm PUBLIC ombrel_driver gtest)

# The applications' helpers (support/app.h), header only.
add_library(ombrel_app_support INTERFACE)
target_include_directories(ombrel_app_support INTERFACE ${CMAKE_SOURCE_DIR}/include
                           ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(ombrel_app_support INTERFACE ${CMAKE_DL_LIBS})

# A group's application, tests/apps/<group>_app.cpp, and its test on the token,
# tests/<group>_softhsm_test.cpp, which finds the application through OMBREL_<GROUP>_APP.
set(OMBREL_SOFTHSM_TESTS_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
function(ombrel_softhsm_app_test group)
  set(app ${group}_app)
  set(test ${group}_softhsm_test)
  string(TOUPPER ${app} macro)
  add_executable(${app} ${OMBREL_SOFTHSM_TESTS_DIR}/apps/${app}.cpp)
  target_compile_options(${app} PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(${app} PRIVATE ombrel_app_support)

  add_executable(${test} ${OMBREL_SOFTHSM_TESTS_DIR}/${test}.cpp)
  target_compile_options(${test} PRIVATE ${OMBREL_WARNINGS})
  target_compile_definitions(${test} PRIVATE OMBREL_${macro}="$<TARGET_FILE:${app}>")
  target_link_libraries(${test} PRIVATE ombrel_softhsm gtest_main)
  add_dependencies(${test} ${app})
  gtest_discover_tests(${test} PROPERTIES TIMEOUT 120 LABELS softhsm)
endfunction()
