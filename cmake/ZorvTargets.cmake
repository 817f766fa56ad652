# One test executable per folder under tests/: every *.cpp of the folder goes into
# test_<folder>, except *_threads.cpp files, which go into test_<folder>_threads and
# carry the label "threads" so the ThreadSanitizer build can run just those.
function (zorv_add_test_folder folder)
    get_filename_component (area ${folder} NAME)
    file (GLOB all_sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    set (plain_sources)
    set (thread_sources)
    foreach (source ${all_sources})
        if (source MATCHES "_threads\\.cpp$")
            list (APPEND thread_sources ${source})
        else ()
            list (APPEND plain_sources ${source})
        endif ()
    endforeach ()
    foreach (kind plain thread)
        if (NOT ${kind}_sources)
            continue ()
        endif ()
        if (kind STREQUAL "plain")
            set (target test_${area})
            set (labels ${area})
        else ()
            set (target test_${area}_threads)
            set (labels threads)
        endif ()
        add_executable (${target} ${${kind}_sources})
        set_target_properties (${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
        target_link_libraries (${target} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${ARGN})
        # The helpers every test program shares, as "support/...".
        target_include_directories (${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        target_compile_definitions (${target} PRIVATE ZORV_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                      ZORV_TEST_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
        # Under ThreadSanitizer every test and the programs it starts leave
        # out what third-party libraries report of themselves, however the
        # tests are run.
        set (environment)
        if (ZORV_SANITIZE STREQUAL "thread")
            set (environment ENVIRONMENT
                 "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tests/support/third_party.tsan.supp")
        endif ()
        gtest_discover_tests (${target} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${labels} ${environment}
                              DISCOVERY_TIMEOUT 60)
    endforeach ()
endfunction ()
