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

# An application that loads its module with dlopen, and an allocator it may preload. The
# sanitizers bring their own allocator, so their build goes without the second.
add_executable(ombrel_host_app ${CMAKE_CURRENT_LIST_DIR}/apps/host_app.cpp)
target_compile_options(ombrel_host_app PRIVATE ${OMBREL_WARNINGS})
target_include_directories(ombrel_host_app PRIVATE ${CMAKE_SOURCE_DIR}/include
                           ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(ombrel_host_app PRIVATE ${CMAKE_DL_LIBS})
if(NOT OMBREL_SANITIZE)
  add_library(ombrel_arena_malloc SHARED ${CMAKE_CURRENT_LIST_DIR}/apps/arena_malloc.c)
  target_compile_options(ombrel_arena_malloc PRIVATE ${OMBREL_WARNINGS})
endif()

add_executable(frame_test ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp)
target_compile_options(frame_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(frame_test PRIVATE ombrel_driver gtest_main)
add_dependencies(frame_test ombrel_linked_app ombrel_secure_app ombrel_host_app)
if(NOT OMBREL_SANITIZE)
  add_dependencies(frame_test ombrel_arena_malloc)
  target_compile_definitions(frame_test PRIVATE
      OMBREL_ARENA_MALLOC="$<TARGET_FILE:ombrel_arena_malloc>")
endif()
target_compile_definitions(frame_test PRIVATE
    OMBREL_LINKED_APP="$<TARGET_FILE:ombrel_linked_app>"
    OMBREL_HOST_APP="$<TARGET_FILE:ombrel_host_app>"
    OMBREL_SECURE_APP="$<TARGET_FILE:ombrel_secure_app>"
    $<$<BOOL:${OMBREL_SANITIZE}>:OMBREL_SANITIZE>)
gtest_discover_tests(frame_test)

# SoftHSM2 is a 64-bit module on this machine.
if(NOT OMBREL_M32)
  include(${CMAKE_CURRENT_LIST_DIR}/support/softhsm.cmake)
  add_executable(frame_softhsm_test ${CMAKE_CURRENT_LIST_DIR}/frame_softhsm_test.cpp)
  target_compile_options(frame_softhsm_test PRIVATE ${OMBREL_WARNINGS})
  target_link_libraries(frame_softhsm_test PRIVATE ombrel_softhsm ombrel_log_check gtest_main)
  # The same host built with AddressSanitizer and with ThreadSanitizer loads this build's proxy,
  # which must then be an uninstrumented one: the sanitizer build leaves them out.
  if(NOT OMBREL_SANITIZE)
    foreach(sanitizer address thread)
      add_executable(ombrel_host_app_${sanitizer} ${CMAKE_CURRENT_LIST_DIR}/apps/host_app.cpp)
      target_compile_options(ombrel_host_app_${sanitizer} PRIVATE ${OMBREL_WARNINGS}
                             -fsanitize=${sanitizer} -fno-omit-frame-pointer)
      target_link_options(ombrel_host_app_${sanitizer} PRIVATE -fsanitize=${sanitizer})
      target_link_libraries(ombrel_host_app_${sanitizer} PRIVATE ombrel_app_support)
      string(TOUPPER ${sanitizer} macro)
      target_compile_definitions(frame_softhsm_test PRIVATE
                                 OMBREL_HOST_APP_${macro}="$<TARGET_FILE:ombrel_host_app_${sanitizer}>")
      add_dependencies(frame_softhsm_test ombrel_host_app_${sanitizer})
    endforeach()
  endif()
  gtest_discover_tests(frame_softhsm_test)
endif()
