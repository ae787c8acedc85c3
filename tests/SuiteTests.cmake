# Run by ctest (from a test program's include file, see lumivant_add_test): lists the program's
# GoogleTest suites and writes one ctest test per suite into TESTS_FILE. A suite runs in a process of
# its own with --gtest_filter=<suite>.*; a DISABLED_ test is listed on its own and disabled, so
# ctest shows it as such and runs it only when asked.
function(lumivant_write_suite_tests)
    cmake_parse_arguments(A "" "EXECUTABLE;WORKING_DIR;TESTS_FILE;SUFFIX;ENVIRONMENT;TIMEOUT;TIMEOUT_PER_TEST;SKIP_RETURN_CODE;COST" "" ${ARGN})
    execute_process(COMMAND "${A_EXECUTABLE}" --gtest_list_tests
        WORKING_DIRECTORY "${A_WORKING_DIR}"
        TIMEOUT 60
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the tests of ${A_EXECUTABLE} failed (${result}):\n${listing}${errors}")
    endif()

    # Semicolons and brackets can appear in printed parameters; they are cut off with the comment.
    string(REPLACE ";" "," listing "${listing}")
    string(REGEX MATCHALL "[^\n]+" lines "${listing}")
    set(suites "")
    set(disabled "")
    set(suite "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE " *#.*" "" line "${line}")
        if(line MATCHES "^([^ ]+)\\.$")
            set(suite "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
            set(test "${CMAKE_MATCH_1}")
            if(suite MATCHES "(^|/)DISABLED_" OR test MATCHES "^DISABLED_")
                list(APPEND disabled "${suite}.${test}")
            else()
                if(NOT DEFINED count_${suite})
                    list(APPEND suites "${suite}")
                    set(count_${suite} 0)
                endif()
                math(EXPR count_${suite} "${count_${suite}} + 1")
            endif()
        endif()
    endforeach()

    set(environment "")
    if(A_ENVIRONMENT)
        set(environment " ENVIRONMENT [==[${A_ENVIRONMENT}]==]")
    endif()
    set(out "")
    foreach(suite IN LISTS suites)
        set(name "${suite}${A_SUFFIX}")
        math(EXPR timeout "${A_TIMEOUT} + ${A_TIMEOUT_PER_TEST} * (${count_${suite}} - 1)")
        set(cost "")
        if(A_COST)
            math(EXPR total "${A_COST} * ${count_${suite}}")
            set(cost " COST ${total}")
        endif()
        string(APPEND out
            "add_test([==[${name}]==] [==[${A_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
            "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${A_WORKING_DIR}]==]"
            " TIMEOUT ${timeout} SKIP_RETURN_CODE ${A_SKIP_RETURN_CODE}${cost}${environment})\n")
    endforeach()
    foreach(test IN LISTS disabled)
        set(name "${test}${A_SUFFIX}")
        string(APPEND out
            "add_test([==[${name}]==] [==[${A_EXECUTABLE}]==] [==[--gtest_filter=${test}]==] --gtest_also_run_disabled_tests)\n"
            "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${A_WORKING_DIR}]==]"
            " DISABLED TRUE TIMEOUT ${A_TIMEOUT} SKIP_RETURN_CODE ${A_SKIP_RETURN_CODE}${environment})\n")
    endforeach()
    file(WRITE "${A_TESTS_FILE}" "${out}")
endfunction()
