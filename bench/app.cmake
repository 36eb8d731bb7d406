# The application-like benchmark against SoftHSM2 (64-bit module only).
if(NOT OMBREL_M32 AND NOT OMBREL_SANITIZE)
  add_executable(app_bench ${CMAKE_CURRENT_LIST_DIR}/app_bench.cpp)
  target_include_directories(app_bench PRIVATE ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(app_bench PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(app_bench ombrel)
endif()
