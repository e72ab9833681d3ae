# libFuzzer targets. They are built with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) as projects of their own: the main build may use another compiler,
# whose sanitizer runtime cannot meet clang's, so the code under test is compiled again there
# with coverage while the layers below come from the main build's libraries. Off in the
# sanitizer build and whenever TQ_BUILD_FUZZ is off (a ThreadSanitizer build switches it off).
option(TQ_BUILD_FUZZ "Build the libFuzzer targets with clang and run each briefly in the tests" ON)
set(TQ_FUZZ_SECONDS 3 CACHE STRING "Seconds each fuzz target runs in the test command")
find_program(TQ_CLANGXX clang++)
set(TQ_FUZZ_ENABLED OFF)
if(TQ_BUILD_FUZZ AND TQ_CLANGXX AND NOT TQ_SANITIZE)
    set(TQ_FUZZ_ENABLED ON)
endif()

# tq_fuzz_project(NAME SOURCE_DIR <dir> TARGETS <fuzzer>... LIBRARIES <main-build library>...):
# builds the project in <dir>, which makes each <fuzzer> executable, handing it TQ_ROOT and the
# libraries' files (TQ_LINK_LIBRARIES, separated by '|'). Each fuzzer runs TQ_FUZZ_SECONDS
# under ctest (label unit, test name without "er") on its seed corpus, <dir>/seeds/<fuzzer>
# (or <dir>/seeds for a project of one fuzzer), through cmake/RunFuzzer.cmake; scripts/fuzz.sh
# runs them longer on a corpus that lasts in the build tree.
function(tq_fuzz_project name)
    cmake_parse_arguments(ARG "" "SOURCE_DIR" "TARGETS;LIBRARIES" ${ARGN})
    if(NOT TQ_FUZZ_ENABLED)
        return()
    endif()
    include(ExternalProject)
    set(files)
    foreach(library ${ARG_LIBRARIES})
        list(APPEND files $<TARGET_FILE:${library}>)
    endforeach()
    list(JOIN files "|" joined)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name})
    ExternalProject_Add(${name}_build
        SOURCE_DIR ${ARG_SOURCE_DIR}
        BINARY_DIR ${dir}
        CMAKE_ARGS -DCMAKE_CXX_COMPILER=${TQ_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                   -DTQ_ROOT=${PROJECT_SOURCE_DIR} -DTQ_LINK_LIBRARIES=${joined}
                   -DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}
        BUILD_ALWAYS ON
        INSTALL_COMMAND ""
        DEPENDS ${ARG_LIBRARIES})
    list(LENGTH ARG_TARGETS count)
    foreach(target ${ARG_TARGETS})
        set(seeds ${ARG_SOURCE_DIR}/seeds/${target})
        if(count EQUAL 1)
            set(seeds ${ARG_SOURCE_DIR}/seeds)
        endif()
        string(REGEX REPLACE "er$" "" test_name ${target})
        add_test(NAME ${test_name}
            COMMAND ${CMAKE_COMMAND} -DFUZZER=${dir}/${target} -DSECONDS=${TQ_FUZZ_SECONDS}
                    -DSEEDS=${seeds} -DARTIFACTS=${dir}/${target}-
                    -DTEST_CORPUS=${dir}/test-corpus/${target} -DCORPUS=${dir}/corpus/${target}
                    -DSUPPRESSIONS=${PROJECT_SOURCE_DIR}/tests/lsan.supp
                    -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
        set_tests_properties(${test_name} PROPERTIES LABELS unit TIMEOUT 120)
    endforeach()
endfunction()
