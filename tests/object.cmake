# Object management wrappers: whole records through the mock target, each case in a fresh
# process; and an application on a real SoftHSM2 token, directly and through the proxy.
include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)

add_executable(object_test ${CMAKE_CURRENT_LIST_DIR}/object_test.cpp)
target_compile_options(object_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(object_test PRIVATE ombrel_driver gtest_main)
gtest_discover_tests(object_test)

# SoftHSM2 is a 64-bit module on this machine.
if(NOT OMBREL_M32)
  add_executable(object_app ${CMAKE_CURRENT_SOURCE_DIR}/apps/object_app.cpp)
  target_include_directories(object_app PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_compile_options(object_app PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(object_app PRIVATE ${CMAKE_DL_LIBS})

  find_program(OMBREL_SOFTHSM_UTIL softhsm2-util)
  if(NOT OMBREL_SOFTHSM_UTIL)
    set(OMBREL_SOFTHSM_UTIL /usr/bin/softhsm2-util)
  endif()
  add_executable(object_softhsm_test ${CMAKE_CURRENT_SOURCE_DIR}/object_softhsm_test.cpp)
  target_compile_options(object_softhsm_test PRIVATE ${OMBREL_WARNINGS})
  target_compile_definitions(object_softhsm_test PRIVATE
      OMBREL_OBJECT_APP="$<TARGET_FILE:object_app>"
      OMBREL_PROXY="$<TARGET_FILE:ombrel>"
      OMBREL_SOFTHSM_MODULE="/usr/lib/softhsm/libsofthsm2.so"
      OMBREL_SOFTHSM_UTIL="${OMBREL_SOFTHSM_UTIL}")
  target_link_libraries(object_softhsm_test PRIVATE gtest_main)
  add_dependencies(object_softhsm_test object_app ombrel)
  gtest_discover_tests(object_softhsm_test PROPERTIES TIMEOUT 120 LABELS softhsm)
endif()
