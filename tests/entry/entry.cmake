# The entry points, each test in fresh processes that load libombrel.so like applications do:
# the frame (configuration, log file, gate, function list), the slot and session, object and
# crypto wrappers as record cases through the mock target, the 3.x targets and the 3.0 front,
# and a whole application-like session compared with reviewed logs. The groups with an
# application of their own also run it on a real SoftHSM2 token, directly and through the proxy.
include(${OMBREL_TESTS_DIR}/mock/harness.cmake)
set(OMBREL_APPS_DIR ${CMAKE_CURRENT_LIST_DIR}/apps)

# Links the proxy directly, so its exports come first in the process's global scope.
add_executable(ombrel_linked_app ${OMBREL_APPS_DIR}/linked_app.cpp)
target_compile_options(ombrel_linked_app PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(ombrel_linked_app PRIVATE ombrel ombrel_driver)

add_executable(ombrel_secure_app ${OMBREL_APPS_DIR}/secure_app.cpp)
target_compile_options(ombrel_secure_app PRIVATE ${OMBREL_WARNINGS})
target_include_directories(ombrel_secure_app PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(ombrel_secure_app PRIVATE ${CMAKE_DL_LIBS})

# An application that loads its module with dlopen, and an allocator it may preload. The
# sanitizers bring their own allocator, so their build goes without the second.
add_executable(ombrel_host_app ${OMBREL_APPS_DIR}/host_app.cpp)
target_compile_options(ombrel_host_app PRIVATE ${OMBREL_WARNINGS})
target_include_directories(ombrel_host_app PRIVATE ${CMAKE_SOURCE_DIR}/include
                           ${OMBREL_TESTS_DIR})
target_link_libraries(ombrel_host_app PRIVATE ${CMAKE_DL_LIBS})
set(frame_deps ombrel_linked_app ombrel_secure_app ombrel_host_app)
set(frame_defs OMBREL_LINKED_APP="$<TARGET_FILE:ombrel_linked_app>"
    OMBREL_HOST_APP="$<TARGET_FILE:ombrel_host_app>"
    OMBREL_SECURE_APP="$<TARGET_FILE:ombrel_secure_app>"
    $<$<BOOL:${OMBREL_SANITIZE}>:OMBREL_SANITIZE>)
if(NOT OMBREL_SANITIZE)
  add_library(ombrel_arena_malloc SHARED ${OMBREL_APPS_DIR}/arena_malloc.c)
  target_compile_options(ombrel_arena_malloc PRIVATE ${OMBREL_WARNINGS})
  list(APPEND frame_deps ombrel_arena_malloc)
  list(APPEND frame_defs OMBREL_ARENA_MALLOC="$<TARGET_FILE:ombrel_arena_malloc>")
endif()
ombrel_test(frame_test LIBS ombrel_driver DEPENDS ${frame_deps} DEFINITIONS ${frame_defs})

ombrel_test(slot_session_test LIBS ombrel_record_case DISCOVERY_TIMEOUT 60)
ombrel_test(object_test LIBS ombrel_record_case)
ombrel_test(crypto_test LIBS ombrel_record_case DISCOVERY_TIMEOUT 60)
ombrel_test(v3_test LIBS ombrel_driver)
ombrel_test(v32_test LIBS ombrel_record_case)
ombrel_test(parameters_test LIBS ombrel_driver)
ombrel_test(golden_test LIBS ombrel_driver ombrel_udiff
            DEFINITIONS OMBREL_GOLDEN_FILE="${CMAKE_CURRENT_LIST_DIR}/golden/session.log"
                        OMBREL_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")

# SoftHSM2 is a 64-bit module on this machine.
if(NOT OMBREL_M32)
  include(${OMBREL_TESTS_DIR}/support/softhsm.cmake)
  # The same host built with AddressSanitizer and with ThreadSanitizer loads this build's proxy,
  # which must then be an uninstrumented one: the sanitizer build leaves them out.
  set(frame_deps)
  set(frame_defs)
  if(NOT OMBREL_SANITIZE)
    foreach(sanitizer address thread)
      add_executable(ombrel_host_app_${sanitizer} ${OMBREL_APPS_DIR}/host_app.cpp)
      target_compile_options(ombrel_host_app_${sanitizer} PRIVATE ${OMBREL_WARNINGS}
                             -fsanitize=${sanitizer} -fno-omit-frame-pointer)
      target_link_options(ombrel_host_app_${sanitizer} PRIVATE -fsanitize=${sanitizer})
      target_link_libraries(ombrel_host_app_${sanitizer} PRIVATE ombrel_app_support)
      string(TOUPPER ${sanitizer} macro)
      list(APPEND frame_defs OMBREL_HOST_APP_${macro}="$<TARGET_FILE:ombrel_host_app_${sanitizer}>")
      list(APPEND frame_deps ombrel_host_app_${sanitizer})
    endforeach()
  endif()
  ombrel_test(frame_softhsm_test LIBS ombrel_softhsm ombrel_log_check DEPENDS ${frame_deps}
              DEFINITIONS ${frame_defs})

  ombrel_softhsm_app_test(slot_session)
  ombrel_softhsm_app_test(object)
  ombrel_softhsm_app_test(crypto)
endif()
