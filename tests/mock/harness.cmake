# The mock target variants and the fresh-process driver. Any fragment may include this file;
# the guard makes the targets once.
include_guard(GLOBAL)

set(OMBREL_HARNESS_DIR ${CMAKE_CURRENT_LIST_DIR}/..)

function(ombrel_mock_variant name)
  add_library(${name} SHARED ${OMBREL_HARNESS_DIR}/mock/mock.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/include ${OMBREL_HARNESS_DIR})
  target_compile_options(${name} PRIVATE ${OMBREL_WARNINGS})
  target_compile_definitions(${name} PRIVATE ${ARGN})
  target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

ombrel_mock_variant(ombrel_mock)
ombrel_mock_variant(ombrel_mock_logbuf MOCK_GETLOGBUF)
ombrel_mock_variant(ombrel_mock_v20 MOCK_VERSION_MINOR=0)
ombrel_mock_variant(ombrel_mock_v1 MOCK_VERSION_MAJOR=1 MOCK_VERSION_MINOR=0)
ombrel_mock_variant(ombrel_mock_v30 MOCK_VERSION_MAJOR=3 MOCK_VERSION_MINOR=0 MOCK_INTERFACE)
ombrel_mock_variant(ombrel_mock_v32 MOCK_VERSION_MAJOR=3 MOCK_VERSION_MINOR=2)
ombrel_mock_variant(ombrel_mock_v32i MOCK_VERSION_MAJOR=3 MOCK_VERSION_MINOR=2 MOCK_INTERFACE
                    MOCK_INTERFACE_32)
ombrel_mock_variant(ombrel_mock_v4 MOCK_VERSION_MAJOR=4 MOCK_VERSION_MINOR=0)
ombrel_mock_variant(ombrel_mock_gflfail MOCK_GETFUNCTIONLIST_RV=CKR_GENERAL_ERROR)
ombrel_mock_variant(ombrel_mock_gflnull MOCK_NULL_LIST)
ombrel_mock_variant(ombrel_mock_nogfl)
ombrel_mock_variant(ombrel_mock_libcmem MOCK_FREES_LIBC_MEMORY)
target_link_options(ombrel_mock_nogfl PRIVATE
                    -Wl,--version-script=${OMBREL_HARNESS_DIR}/mock/no_getfunctionlist.map)
# A 2.10 mock that depends on a library exporting C_GetInterface.
add_library(ombrel_interface_dep SHARED ${OMBREL_HARNESS_DIR}/mock/interface_dep.cpp)
target_include_directories(ombrel_interface_dep PRIVATE ${CMAKE_SOURCE_DIR}/include)
target_compile_options(ombrel_interface_dep PRIVATE ${OMBREL_WARNINGS})
ombrel_mock_variant(ombrel_mock_dep)
target_link_options(ombrel_mock_dep PRIVATE -Wl,--no-as-needed)
target_link_libraries(ombrel_mock_dep PRIVATE ombrel_interface_dep)

add_library(ombrel_driver STATIC ${OMBREL_HARNESS_DIR}/driver/driver.cpp)
target_include_directories(ombrel_driver PUBLIC ${CMAKE_SOURCE_DIR}/include ${OMBREL_HARNESS_DIR})
target_compile_options(ombrel_driver PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(ombrel_driver PUBLIC ${CMAKE_DL_LIBS} ombrel_read)
set(OMBREL_MOCK_VARIANTS ombrel_mock ombrel_mock_logbuf ombrel_mock_v20 ombrel_mock_v1
    ombrel_mock_v30 ombrel_mock_v32 ombrel_mock_v32i ombrel_mock_v4 ombrel_mock_gflfail ombrel_mock_gflnull
    ombrel_mock_nogfl ombrel_mock_libcmem ombrel_mock_dep)
target_compile_definitions(ombrel_driver PUBLIC OMBREL_LIB="$<TARGET_FILE:ombrel>"
                           OMBREL3_LIB="$<TARGET_FILE:ombrel3>")
foreach(variant ${OMBREL_MOCK_VARIANTS})
  string(TOUPPER ${variant} macro)
  target_compile_definitions(ombrel_driver PUBLIC ${macro}="$<TARGET_FILE:${variant}>")
endforeach()
# The paths above are only text: the libraries must exist before any test runs.
add_dependencies(ombrel_driver ombrel ombrel3 ${OMBREL_MOCK_VARIANTS})

# The record cases of the mock-target suites: one word's records, checked whole.
add_library(ombrel_record_case STATIC ${OMBREL_HARNESS_DIR}/driver/record_case.cpp)
target_compile_options(ombrel_record_case PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(ombrel_record_case PUBLIC ombrel_driver gtest)
