# Registers a GoogleTest executable's cases with ctest in groups: one ctest test per suite, a large
# suite split into a few groups of consecutive cases. A process start (Qt, the QML engine, the
# sanitizers) costs far more than most cases, so cases that share a suite share a process.
#
# Runs inside ctest, from the include file that velmo_gtest generates: it lists the cases when the
# executable is newer than the last listing, writes the add_test calls to CTEST_FILE, and the
# include file then reads them.

# Quotes one argument for the generated script.
function(velmo_test_groups_quote out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

# velmo_write_test_groups(EXECUTABLE <path> EXECUTOR <cmake;-E;env;...> WORKING_DIR <dir>
#                         LABELS <labels> CASE_TIMEOUT <s> GROUP_CASES <n> CTEST_FILE <file>
#                         LIST_TIMEOUT <s>)
function(velmo_write_test_groups)
  cmake_parse_arguments(ARG ""
    "EXECUTABLE;WORKING_DIR;CASE_TIMEOUT;GROUP_CASES;CTEST_FILE;LIST_TIMEOUT"
    "EXECUTOR;LABELS" ${ARGN})

  execute_process(
    COMMAND ${ARG_EXECUTOR} "${ARG_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIR}"
    TIMEOUT ${ARG_LIST_TIMEOUT}
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the cases of ${ARG_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
  endif()

  # gtest prints each suite at the line start ("Suite." or "Suite/0.  # TypeParam = ...") and its
  # cases indented below ("  Case" or "  Case/3  # GetParam() = ..."). Suite and case names are
  # C identifiers with '/' and digits; the comments after '#' may hold anything, so they go first.
  string(REGEX REPLACE "  #[^\n]*" "" output "${output}")
  string(REPLACE ";" "" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      string(MAKE_C_IDENTIFIER "${suite}" key)
      list(APPEND suites "${suite}")
      set(cases_${key} "")
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND NOT suite STREQUAL "")
      list(APPEND cases_${key} "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    string(MAKE_C_IDENTIFIER "${suite}" key)
    set(cases ${cases_${key}})
    list(LENGTH cases count)
    if(count EQUAL 0)
      continue()
    endif()
    # A suite of more than GROUP_CASES cases runs as the fewest groups of at most that many, of
    # nearly equal size, so that a long suite does not keep one core busy after the rest are done.
    math(EXPR groups "(${count} + ${ARG_GROUP_CASES} - 1) / ${ARG_GROUP_CASES}")
    set(first 0)
    foreach(group RANGE 1 ${groups})
      # Groups take the count's remainder one case each, from the first group on.
      math(EXPR size "${count} / ${groups}")
      math(EXPR remainder "${count} % ${groups}")
      if(group LESS_EQUAL remainder)
        math(EXPR size "${size} + 1")
      endif()
      list(SUBLIST cases ${first} ${size} members)
      math(EXPR first "${first} + ${size}")
      if(ARG_GROUP_CASES EQUAL 1)
        # One case per process: the test bears the case's own name.
        set(name "${suite}.${members}")
        set(filter "${suite}.${members}")
      elseif(groups EQUAL 1)
        set(name "${suite}")
        set(filter "${suite}.*")
      else()
        set(name "${suite}/${group}")
        list(TRANSFORM members PREPEND "${suite}.")
        string(JOIN ":" filter ${members})
      endif()
      # The first case may take the whole per-case time (it pays for the process start); each
      # further case adds a quarter of it.
      math(EXPR timeout "${ARG_CASE_TIMEOUT} + (${size} - 1) * ${ARG_CASE_TIMEOUT} / 4")
      # gtest counts a skipped case as neither passed nor failed and exits with success: a group
      # passes when its other cases pass (the log names the skipped ones), and reads as skipped
      # only when gtest reports every one of its cases skipped, which leaves none to fail.
      if(size EQUAL 1)
        set(all_skipped "\\[  SKIPPED \\] 1 test, listed below:")
      else()
        set(all_skipped "\\[  SKIPPED \\] ${size} tests, listed below:")
      endif()

      set(command "")
      foreach(arg IN LISTS ARG_EXECUTOR ITEMS "${ARG_EXECUTABLE}" "--gtest_filter=${filter}")
        velmo_test_groups_quote(quoted "${arg}")
        string(APPEND command " ${quoted}")
      endforeach()
      velmo_test_groups_quote(quoted_name "${name}")
      velmo_test_groups_quote(quoted_dir "${ARG_WORKING_DIR}")
      velmo_test_groups_quote(quoted_labels "${ARG_LABELS}")
      velmo_test_groups_quote(quoted_skip "${all_skipped}")
      string(APPEND script
        "add_test(${quoted_name}${command})\n"
        "set_tests_properties(${quoted_name} PROPERTIES WORKING_DIRECTORY ${quoted_dir}"
        " LABELS ${quoted_labels} TIMEOUT ${timeout} SKIP_REGULAR_EXPRESSION ${quoted_skip})\n")
    endforeach()
  endforeach()
  file(WRITE "${ARG_CTEST_FILE}" "${script}")
endfunction()
