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

# An entry group's application, tests/entry/apps/<group>_app.cpp, and its test on the token,
# <group>_softhsm_test.cpp beside the calling fragment, which finds the application through
# OMBREL_<GROUP>_APP.
function(ombrel_softhsm_app_test group)
  set(app ${group}_app)
  string(TOUPPER ${app} macro)
  add_executable(${app} ${OMBREL_TESTS_DIR}/entry/apps/${app}.cpp)
  target_compile_options(${app} PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(${app} PRIVATE ombrel_app_support)
  ombrel_test(${group}_softhsm_test LIBS ombrel_softhsm DEPENDS ${app}
              DEFINITIONS OMBREL_${macro}="$<TARGET_FILE:${app}>"
              LABELS softhsm PROPERTIES TIMEOUT 120)
endfunction()
