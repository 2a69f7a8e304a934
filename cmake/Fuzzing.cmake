# Coverage-guided fuzzing with libFuzzer, shared by every part of the build.
#
# Fuzz targets are built with clang-14 and AddressSanitizer and UndefinedBehaviorSanitizer, whatever
# compiler builds the rest, so they need nothing of the main build but its sources. Each target runs as
# a test for MACULON_FUZZ_SECONDS from its committed seed corpus; new inputs it finds go to the build
# folder, never into the committed corpus. To fuzz one longer:
#   build/fuzz/NAME -max_total_time=600 build/fuzz/NAME.corpus SEED_CORPUS
option(MACULON_FUZZ "Build the libFuzzer targets and run each briefly as a test" ON)
set(MACULON_FUZZ_SECONDS 15 CACHE STRING "How long the test of each fuzz target runs")
if(MACULON_FUZZ)
  find_program(MACULON_FUZZ_CXX clang++-14 REQUIRED)
endif()

# add_fuzz_target(NAME SOURCES file... CORPUS folder [INCLUDES folder...] [LINK flag...])
# A fuzz target from `SOURCES` (one of which defines LLVMFuzzerTestOneInput), and its test.
function(add_fuzz_target name)
  if(NOT MACULON_FUZZ)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 FUZZ "" "CORPUS" "SOURCES;INCLUDES;LINK")
  set(folder ${CMAKE_BINARY_DIR}/fuzz)
  set(program ${folder}/${name})
  set(sources)
  foreach(source IN LISTS FUZZ_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND sources ${source})
  endforeach()
  set(include_flags)
  foreach(include IN LISTS FUZZ_INCLUDES)
    list(APPEND include_flags -I${include})
  endforeach()
  add_custom_command(
    OUTPUT ${program}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${MACULON_FUZZ_CXX} -std=c++20 -O1 -g -fno-omit-frame-pointer
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
            -MD -MF ${program}.d ${include_flags} ${sources} ${FUZZ_LINK} -o ${program}
    DEPENDS ${sources}
    DEPFILE ${program}.d
    COMMENT "Building the fuzz target ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${program})
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   sh -c "mkdir -p \"$1\" && exec \"$0\" -max_total_time=${MACULON_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=\"$1/\" \"$1\" \"$2\""
                   ${program} ${folder}/${name}.corpus ${FUZZ_CORPUS})
endfunction()
