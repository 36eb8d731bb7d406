# Object management wrappers. SoftHSM2 part: a real token, the machine's 64-bit module.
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
