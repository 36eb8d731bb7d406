# The frame: configuration, log file, gate, function list and every entry point, each test in
# fresh processes that load libombrel.so like applications do.
include(${CMAKE_CURRENT_LIST_DIR}/mock/harness.cmake)

# Links the proxy directly, so its exports come first in the process's global scope.
add_executable(ombrel_linked_app ${CMAKE_CURRENT_LIST_DIR}/apps/linked_app.cpp)
target_compile_options(ombrel_linked_app PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(ombrel_linked_app PRIVATE ombrel ombrel_driver)

add_executable(ombrel_secure_app ${CMAKE_CURRENT_LIST_DIR}/apps/secure_app.cpp)
target_compile_options(ombrel_secure_app PRIVATE ${OMBREL_WARNINGS})
target_include_directories(ombrel_secure_app PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(ombrel_secure_app PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(ombrel_secure_app PRIVATE OMBREL_LIB="$<TARGET_FILE:ombrel>")

add_executable(frame_test ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp)
target_compile_options(frame_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(frame_test PRIVATE ombrel_driver gtest_main)
add_dependencies(frame_test ombrel_linked_app ombrel_secure_app)
target_compile_definitions(frame_test PRIVATE
    OMBREL_LINKED_APP="$<TARGET_FILE:ombrel_linked_app>"
    OMBREL_SECURE_APP="$<TARGET_FILE:ombrel_secure_app>"
    $<$<BOOL:${OMBREL_SANITIZE}>:OMBREL_SANITIZE>)
gtest_discover_tests(frame_test)

# SoftHSM2 is a 64-bit module on this machine.
if(NOT OMBREL_M32)
  include(${CMAKE_CURRENT_LIST_DIR}/support/softhsm.cmake)
  add_executable(frame_softhsm_test ${CMAKE_CURRENT_LIST_DIR}/frame_softhsm_test.cpp)
  target_compile_options(frame_softhsm_test PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(frame_softhsm_test PRIVATE ombrel_softhsm gtest_main)
  gtest_discover_tests(frame_softhsm_test)
endif()
