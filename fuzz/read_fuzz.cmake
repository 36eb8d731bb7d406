# The log reader's fuzzer: a replay driver in every configuration, which replays the committed
# corpus, and in the plain configuration with clang the libFuzzer build and a bounded run.
set(OMBREL_READ_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
add_executable(ombrel_read_fuzz_replay ${OMBREL_READ_FUZZ_DIR}/read_fuzz.cpp
               ${OMBREL_READ_FUZZ_DIR}/replay_main.cpp)
target_compile_options(ombrel_read_fuzz_replay PRIVATE ${OMBREL_WARNINGS})
target_link_libraries(ombrel_read_fuzz_replay PRIVATE ombrel_logtool)
ombrel_test(fuzz.read.corpus COMMAND ombrel_read_fuzz_replay ${OMBREL_READ_FUZZ_DIR}/corpus/read
            LABELS fuzz PROPERTIES TIMEOUT 120)

if(OMBREL_SANITIZE OR OMBREL_M32)
  return()
endif()
find_program(OMBREL_CLANGXX NAMES clang++-14 clang++)
if(NOT OMBREL_CLANGXX OR NOT OMBREL_LIBFUZZER_WORKS)
  return()
endif()
set(OMBREL_READ_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/src/read/reader.cpp
    ${CMAKE_SOURCE_DIR}/src/read/names.cpp ${CMAKE_SOURCE_DIR}/src/text/names.cpp
    ${CMAKE_SOURCE_DIR}/src/text/names_current.cpp ${CMAKE_SOURCE_DIR}/src/text/vocabulary.cpp
    ${CMAKE_SOURCE_DIR}/src/text/flags.cpp ${CMAKE_SOURCE_DIR}/src/text/flags_current.cpp
    ${CMAKE_SOURCE_DIR}/src/text/attr_kinds.cpp
    ${CMAKE_SOURCE_DIR}/src/logtool/common.cpp ${CMAKE_SOURCE_DIR}/src/logtool/json.cpp
    ${CMAKE_SOURCE_DIR}/src/logtool/names.cpp ${CMAKE_SOURCE_DIR}/src/logtool/follow.cpp
    ${OMBREL_READ_FUZZ_DIR}/read_fuzz.cpp)
set(OMBREL_READ_FUZZ_OBJECTS)
foreach(source ${OMBREL_READ_FUZZ_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
  string(REPLACE "/" "_" stem ${rel})
  set(object ${CMAKE_CURRENT_BINARY_DIR}/read-fuzz-objects/${stem}.o)
  add_custom_command(OUTPUT ${object}
                     COMMAND ${OMBREL_CLANGXX} -std=c++17 -g -O1
                             -fsanitize=fuzzer-no-link,address,undefined
                             -fno-sanitize-recover=undefined -fno-omit-frame-pointer
                             -I${CMAKE_SOURCE_DIR}/include -I${CMAKE_SOURCE_DIR}/src -Wall -Wextra
                             -MD -MF ${object}.d -c ${source} -o ${object}
                     DEPENDS ${source} DEPFILE ${object}.d
                     COMMENT "Compiling ${rel} for the reader's fuzzer" VERBATIM)
  list(APPEND OMBREL_READ_FUZZ_OBJECTS ${object})
endforeach()
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/read-fuzz-objects)
set(OMBREL_READ_FUZZER ${CMAKE_CURRENT_BINARY_DIR}/ombrel_read_fuzzer)
add_custom_command(OUTPUT ${OMBREL_READ_FUZZER}
                   COMMAND ${OMBREL_CLANGXX} -fsanitize=fuzzer,address,undefined
                           ${OMBREL_READ_FUZZ_OBJECTS} -o ${OMBREL_READ_FUZZER}
                   DEPENDS ${OMBREL_READ_FUZZ_OBJECTS}
                   COMMENT "Linking the libFuzzer build of the reader's fuzzer" VERBATIM)
add_custom_target(ombrel_read_fuzzer ALL DEPENDS ${OMBREL_READ_FUZZER})
set(OMBREL_READ_FUZZ_SCRATCH ${CMAKE_CURRENT_BINARY_DIR}/read-fuzz-scratch)
ombrel_test(fuzz.read.run
            COMMAND sh -c "mkdir -p '${OMBREL_READ_FUZZ_SCRATCH}' '${CMAKE_CURRENT_BINARY_DIR}/fuzz-artifacts' && exec \"$0\" \"$@\""
                    ${OMBREL_READ_FUZZER} -max_total_time=40 -max_len=8192 -print_final_stats=1
                    -artifact_prefix=${CMAKE_CURRENT_BINARY_DIR}/fuzz-artifacts/
                    ${OMBREL_READ_FUZZ_SCRATCH} ${OMBREL_READ_FUZZ_DIR}/corpus/read
            LABELS fuzz fuzz-long PROPERTIES TIMEOUT 150)
