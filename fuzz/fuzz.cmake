# The renderers' fuzzer. Its replay driver (a main() that runs given inputs) builds with every
# configuration and replays the committed corpus; the libFuzzer build needs clang and is made
# in the plain configuration only, where a bounded run is one more test.
set(OMBREL_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

add_executable(ombrel_render_fuzz_replay ${OMBREL_FUZZ_DIR}/render_fuzz.cpp
               ${OMBREL_FUZZ_DIR}/replay_main.cpp)
target_compile_options(ombrel_render_fuzz_replay PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(ombrel_render_fuzz_replay PRIVATE ombrel_obj)
ombrel_test(fuzz.render.corpus
            COMMAND ombrel_render_fuzz_replay ${OMBREL_FUZZ_DIR}/corpus/render
            LABELS fuzz PROPERTIES TIMEOUT 120)

if(OMBREL_SANITIZE OR OMBREL_M32)
  return()
endif()
find_program(OMBREL_CLANGXX NAMES clang++-14 clang++)
if(NOT OMBREL_CLANGXX)
  message(STATUS "fuzz: no clang++, the libFuzzer build is left out")
  return()
endif()
if(NOT DEFINED OMBREL_LIBFUZZER_WORKS)
  file(WRITE ${CMAKE_BINARY_DIR}/libfuzzer-probe.cpp
       "#include <stddef.h>\n#include <stdint.h>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n")
  execute_process(COMMAND ${OMBREL_CLANGXX} -fsanitize=fuzzer,address,undefined
                          ${CMAKE_BINARY_DIR}/libfuzzer-probe.cpp -o ${CMAKE_BINARY_DIR}/libfuzzer-probe
                  RESULT_VARIABLE probe OUTPUT_QUIET ERROR_QUIET)
  if(probe EQUAL 0)
    set(OMBREL_LIBFUZZER_WORKS ON CACHE INTERNAL "clang links -fsanitize=fuzzer")
  else()
    set(OMBREL_LIBFUZZER_WORKS OFF CACHE INTERNAL "clang links -fsanitize=fuzzer")
  endif()
endif()
if(NOT OMBREL_LIBFUZZER_WORKS)
  message(STATUS "fuzz: ${OMBREL_CLANGXX} cannot link libFuzzer, the libFuzzer build is left out")
  return()
endif()

# The library's sources compiled once more with clang, one object each so that they build in
# parallel; headers are tracked through the compiler's dependency files.
set(OMBREL_FUZZ_FLAGS -std=c++17 -g -O1 -fsanitize=fuzzer-no-link,address,undefined
    -fno-sanitize-recover=undefined -fno-omit-frame-pointer -fvisibility=hidden
    -I${CMAKE_SOURCE_DIR}/include -I${CMAKE_SOURCE_DIR}/src -Wall -Wextra)
set(OMBREL_FUZZ_OBJECTS)
foreach(source ${OMBREL_PRODUCT_SOURCES} ${OMBREL_FUZZ_DIR}/render_fuzz.cpp)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
  string(REPLACE "/" "_" stem ${rel})
  set(object ${CMAKE_CURRENT_BINARY_DIR}/fuzz-objects/${stem}.o)
  add_custom_command(OUTPUT ${object}
                     COMMAND ${OMBREL_CLANGXX} ${OMBREL_FUZZ_FLAGS} -MD -MF ${object}.d
                             -c ${source} -o ${object}
                     DEPENDS ${source} DEPFILE ${object}.d
                     COMMENT "Compiling ${rel} for the fuzzer" VERBATIM)
  list(APPEND OMBREL_FUZZ_OBJECTS ${object})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz-objects)
set(OMBREL_RENDER_FUZZER ${CMAKE_CURRENT_BINARY_DIR}/ombrel_render_fuzzer)
add_custom_command(OUTPUT ${OMBREL_RENDER_FUZZER}
                   COMMAND ${OMBREL_CLANGXX} -fsanitize=fuzzer,address,undefined
                           ${OMBREL_FUZZ_OBJECTS} -o ${OMBREL_RENDER_FUZZER} -ldl -lpthread
                   DEPENDS ${OMBREL_FUZZ_OBJECTS}
                   COMMENT "Linking the libFuzzer build of the renderers' fuzzer" VERBATIM)
add_custom_target(ombrel_render_fuzzer ALL DEPENDS ${OMBREL_RENDER_FUZZER})

# A bounded run from the committed corpus; new inputs go to a scratch directory, findings to
# fuzz-artifacts/. Skip it locally with `ctest -LE fuzz-long`.
set(OMBREL_FUZZ_SCRATCH ${CMAKE_CURRENT_BINARY_DIR}/fuzz-scratch)
ombrel_test(fuzz.render.run
            COMMAND sh -c "mkdir -p '${OMBREL_FUZZ_SCRATCH}' '${CMAKE_CURRENT_BINARY_DIR}/fuzz-artifacts' && exec \"$0\" \"$@\""
                    ${OMBREL_RENDER_FUZZER} -max_total_time=50 -max_len=4096 -print_final_stats=1
                    -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/fuzz-artifacts/
                    ${OMBREL_FUZZ_SCRATCH} ${OMBREL_FUZZ_DIR}/corpus/render
            LABELS fuzz fuzz-long PROPERTIES TIMEOUT 150)
