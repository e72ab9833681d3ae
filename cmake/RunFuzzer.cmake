# Runs one fuzz target for ctest or scripts/fuzz.sh (cmake -D... -P RunFuzzer.cmake):
# FUZZER, SECONDS, SEEDS, ARTIFACTS (prefix of crash inputs), SUPPRESSIONS (LeakSanitizer's),
# and the corpus to grow: TEST_CORPUS, emptied first so that the test command takes the same
# few seconds every time, or with KEEP_CORPUS the lasting CORPUS that longer runs go on from.
if(KEEP_CORPUS)
    set(corpus ${CORPUS})
else()
    set(corpus ${TEST_CORPUS})
    file(REMOVE_RECURSE ${corpus})
endif()
file(MAKE_DIRECTORY ${corpus})
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            LSAN_OPTIONS=suppressions=${SUPPRESSIONS}
            ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
            -artifact_prefix=${ARTIFACTS} ${corpus} ${SEEDS}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} stopped with ${result}")
endif()
