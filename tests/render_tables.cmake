# Constant names, scalar formatters and flag lines, in process.
add_executable(render_tables_test ${CMAKE_CURRENT_SOURCE_DIR}/names_test.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/flags_test.cpp)
target_include_directories(render_tables_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_options(render_tables_test PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(render_tables_test PRIVATE ombrel_obj gtest_main)
target_compile_definitions(render_tables_test PRIVATE
    OMBREL_CONSTANTS_TSV="${CMAKE_SOURCE_DIR}/tools/pkcs11-constants.tsv")
gtest_discover_tests(render_tables_test)

# The checked-in tables are what the generator makes of the constants table.
find_package(Python3 COMPONENTS Interpreter QUIET)
if(Python3_FOUND)
  add_test(NAME names.generated_tables_up_to_date
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/gen_current_names.py --check)
endif()
