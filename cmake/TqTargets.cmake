# tq_library(NAME SOURCES ... [DEPS ...]): one static library of the program, included from
# the repository root ("platform/base/text.h").
function(tq_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    if(ARG_DEPS)
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    endif()
endfunction()

# tq_test(NAME LABEL unit|integration|ui SOURCES ... [DEPS ...]): one GoogleTest executable,
# registered with ctest under its label. Tests run in a private temporary folder
# (TQ_TEST_TMPDIR) and can read the shared corpus through TQ_CORPUS_DIR.
# tq_unit_test_program(TARGET): a program that tests of the label unit run; the target
# tq_unit_tests builds them all, so a build for the unit tests alone (the sanitizer run) builds
# nothing else.
function(tq_unit_test_program target)
    set_property(GLOBAL APPEND PROPERTY TQ_UNIT_TEST_PROGRAMS ${target})
endfunction()

function(tq_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE tq_test_support ${ARG_DEPS} GTest::gtest GTest::gmock)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL})
    if(ARG_LABEL STREQUAL "unit")
        tq_unit_test_program(${name})
    endif()
    # A data home of the test's own, so nothing a test leaves (settings, caches) reaches the
    # user's.
    set(test_home "${CMAKE_BINARY_DIR}/test-home/${name}")
    file(MAKE_DIRECTORY "${test_home}")
    set_property(TEST ${name} PROPERTY ENVIRONMENT
        "TQ_CORPUS_DIR=${TQ_CORPUS_DIR}" "TQ_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
        "TQ_HOME=${test_home}" "XDG_DATA_HOME=${test_home}/xdg")
    if(ARG_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    endif()
endfunction()

get_filename_component(TQ_CORPUS_DIR "${PROJECT_SOURCE_DIR}/../shared/corpus" ABSOLUTE)
