# What every test process runs with. The leak checker's tracker of dynamic TLS guesses a
# block's size from the word before it when it cannot place the block, and now and then reads
# garbage and crashes at exit after every test has passed; without the tracker, those blocks
# are still reached through the thread's own vector of them and scanned as ordinary heap.
set(HC_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:intercept_tls_get_addr=0"
    "UBSAN_OPTIONS=print_stacktrace=1")

# The sanitizers slow a suite several times over, and more on a machine busy with other work:
# the longest job suites then run for minutes.
# Qt Test's own limit on one test function (5 minutes) is raised with it.
if(HC_SANITIZE)
    set(HC_TEST_TIMEOUT 900)
    list(APPEND HC_TEST_ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=900000")
else()
    set(HC_TEST_TIMEOUT 300)
endif()

# hc_add_test(<module> <unit> [SOURCES extra.cpp ...] [LIBS target ...])
#
# Builds tst_<unit>.cpp of the calling folder into the executable tst_<module>_<unit> and
# registers it with CTest under the label <module>, so that `ctest -L <module>` or
# `ctest -R <module>` runs one module. Test data lives in the folder's data/ directory and is
# reached through TEST_DATA_DIR, never through the working directory.
function(hc_add_test module unit)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    set(name tst_${module}_${unit})
    add_executable(${name} tst_${unit}.cpp ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE
        TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
        TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS ${module}
        TIMEOUT ${HC_TEST_TIMEOUT}
        ENVIRONMENT "${HC_TEST_ENVIRONMENT}")
endfunction()

# hc_add_at_scale_tests(<module> <unit> <name>:<function>[:<row>] ...)
#
# Registers cases of tst_<module>_<unit> that build documents at the sizes users save as tests
# of their own, tst_<module>_<unit>_<name>, run side by side with the rest: each holds hundreds
# of megabytes for a while and takes many minutes under the sanitizers on a busy machine. The
# suite leaves such cases out unless HC_TEST_AT_SCALE is set; Qt Test's own limit on one
# function goes with each test's time.
function(hc_add_at_scale_tests module unit)
    set(environment ${HC_TEST_ENVIRONMENT} "HC_TEST_AT_SCALE=1")
    if(HC_SANITIZE)
        list(APPEND environment "QTEST_FUNCTION_TIMEOUT=2400000")
        set(timeout 2700)
    else()
        list(APPEND environment "QTEST_FUNCTION_TIMEOUT=900000")
        set(timeout 900)
    endif()
    set(suite tst_${module}_${unit})
    foreach(case ${ARGN})
        string(FIND "${case}" ":" colon)
        string(SUBSTRING "${case}" 0 ${colon} name)
        math(EXPR colon "${colon} + 1")
        string(SUBSTRING "${case}" ${colon} -1 function)
        add_test(NAME ${suite}_${name} COMMAND ${suite} "${function}")
        set_tests_properties(${suite}_${name} PROPERTIES
            LABELS ${module}
            TIMEOUT ${timeout}
            ENVIRONMENT "${environment}")
    endforeach()
endfunction()
