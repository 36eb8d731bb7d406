# The formatters that write nothing: constant names in process (with the checked-in tables
# against what the generator makes of the constants table), the time texts in process, and the
# word current of OMBRELOPTIONS in fresh processes.
ombrel_test(names_test LIBS ombrel_obj
            DEFINITIONS OMBREL_CONSTANTS_TSV="${CMAKE_SOURCE_DIR}/tools/pkcs11-constants.tsv"
                        OMBREL_CONSTANTS_32_TSV="${CMAKE_SOURCE_DIR}/tools/pkcs11-constants-3.2-additions.tsv"
                        OMBREL_VENDOR_TSV="${CMAKE_SOURCE_DIR}/tools/vendor-constants.tsv")
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
  ombrel_test(names.generated_tables_up_to_date
              COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_current_names.py --check)
endif()

ombrel_test(stamps_test LIBS ombrel_obj)

include(${OMBREL_TESTS_DIR}/mock/harness.cmake)
ombrel_test(current_test LIBS ombrel_driver)
