# Byte dumps, mechanisms and attribute templates, rendered in process.
foreach(name bytes_test attrs_test)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ombrel_obj gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_compile_options(${name} PRIVATE ${OMBREL_WARNINGS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endforeach()
