# libFuzzer targets, compiled with clang-14 under AddressSanitizer and UndefinedBehaviorSanitizer beside
# the main build, whatever compiler that uses. Each target gets a CTest entry that runs it for a bounded
# time from its committed seed corpus; new inputs go to a working corpus in the build folder, never into
# the source tree. `cmake --build <build> --target fuzz_longer` runs every target for
# MACULON_FUZZ_LONGER_SECONDS each.
find_program(FUZZ_CLANG NAMES clang++-14 REQUIRED)
set(MACULON_FUZZ_SECONDS 15 CACHE STRING "Seconds each fuzz target runs in the tests")
set(MACULON_FUZZ_LONGER_SECONDS 600 CACHE STRING "Seconds each fuzz target runs in fuzz_longer")
set(FUZZ_FLAGS -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer -ffp-contract=off)
add_custom_target(fuzz_longer)

# add_fuzz_target(NAME SOURCES file... [INCLUDES dir...] [LINK flag...] CORPUS dir)
function(add_fuzz_target name)
  cmake_parse_arguments(FUZZ "" "CORPUS" "SOURCES;INCLUDES;LINK" ${ARGN})
  set(program ${CMAKE_CURRENT_BINARY_DIR}/fuzzers/${name})
  set(working_corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  list(TRANSFORM FUZZ_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
  list(TRANSFORM FUZZ_INCLUDES PREPEND -I)
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${FUZZ_CLANG} ${FUZZ_FLAGS} ${FUZZ_INCLUDES} ${FUZZ_SOURCES} ${FUZZ_LINK} -o ${program}
    DEPENDS ${FUZZ_SOURCES}
    IMPLICIT_DEPENDS CXX ${FUZZ_SOURCES}
    COMMENT "Building the fuzz target ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${program})
  add_test(NAME ${name} COMMAND sh -c "mkdir -p \"$1\" && \"$0\" -max_total_time=${MACULON_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \"$1\" \"$2\""
           ${program} ${working_corpus} ${CMAKE_CURRENT_SOURCE_DIR}/${FUZZ_CORPUS})
  add_custom_target(${name}_longer
    COMMAND sh -c "mkdir -p \"$1\" && \"$0\" -max_total_time=${MACULON_FUZZ_LONGER_SECONDS} -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \"$1\" \"$2\""
            ${program} ${working_corpus} ${CMAKE_CURRENT_SOURCE_DIR}/${FUZZ_CORPUS}
    DEPENDS ${name} USES_TERMINAL VERBATIM)
  add_dependencies(fuzz_longer ${name}_longer)
endfunction()
