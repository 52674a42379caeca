# Shared build helpers.

set(VELMO_TEST_TIMEOUT 120 CACHE STRING "Default per-test timeout in seconds")
# A semicolon list of folder prefixes ("src/core;tests/core"); when set, only matching units are
# added. Lets one area be built alone while another is half-written.
set(VELMO_UNITS "" CACHE STRING "Only add the units under these folders")

# The test builds keep line tables only: sanitizer reports and crash traces still name file and
# line, while compiling takes a fifth less time and objects a third of the space. Configure with
# -DVELMO_FULL_DEBUG_INFO=ON to step through locals in a debugger.
option(VELMO_FULL_DEBUG_INFO "Full debug information instead of line tables" OFF)
if(NOT VELMO_FULL_DEBUG_INFO AND CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
  add_compile_options(-g1)
endif()
# Paths inside objects (debug information, __FILE__) are written relative to the source folder, so
# the same code compiled in a clone at another path gives the same objects and hits the compiler
# cache; unity sources include their files by absolute path, which this also covers. Traces name
# files as src/... and tests/...
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")
# Qt's test library stamps every unit that links it with the absolute build and source folders
# (for QFINDTESTDATA, which no test here uses); without them those units hit the cache from any clone.
if(TARGET Qt6::Test)
  get_target_property(velmo_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER velmo_test_definitions EXCLUDE REGEX "QT_TESTCASE_(BUILD|SOURCE)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${velmo_test_definitions}")
endif()
# lld links the many test executables several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" VELMO_HAVE_LLD)
if(VELMO_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# AddressSanitizer with LeakSanitizer, and UndefinedBehaviorSanitizer, on every target of the build.
# Any finding stops the process with a failure; leaks are reported at exit except those of the
# third-party libraries listed in tests/support/lsan.supp.
option(VELMO_SANITIZE "Build and test under AddressSanitizer, LeakSanitizer and UBSan" OFF)
set(VELMO_SANITIZER_ENV "")
# The sanitizer build compiles without optimisation by default: -O1 doubles its compile time, while
# most of a test's time is spent starting processes and inside Qt, which is not instrumented.
set(VELMO_SANITIZE_OPTIMIZE "-O0" CACHE STRING "Optimisation level of the sanitizer build")
# UBSan's checks end in a trap instruction by default: each check is a compare and a jump to a
# `ud2`, where the reporting form calls into the runtime with a static record of the place and the
# types. Without optimisation those records and their relocations made the test objects about half
# again as large, and every test process spent a good part of its start relocating them. ASan's
# SIGILL handler (handle_sigill below) still prints the stack with file and line of the failed
# check. Configure with -DVELMO_SANITIZE_UB_TRAP=OFF for UBSan's own message naming the kind of
# fault, and for the dynamic-type (vptr) check, which only the runtime can make.
option(VELMO_SANITIZE_UB_TRAP "Report undefined behaviour by a trap with a stack trace" ON)
if(VELMO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer ${VELMO_SANITIZE_OPTIMIZE})
  # clang 14's function-type check (part of its -fsanitize=undefined, which g++ lacks) misreads the
  # resume and destroy pointers of coroutine frames as calls through a mismatched function type.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fno-sanitize=function)
  endif()
  # clang spells the trap option -fsanitize-trap=undefined (g++ 12 knows only the older spelling).
  # Both compilers leave the dynamic-type (vptr) check out when the checks trap.
  if(VELMO_SANITIZE_UB_TRAP AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fsanitize-trap=undefined)
  elseif(VELMO_SANITIZE_UB_TRAP)
    add_compile_options(-fsanitize-undefined-trap-on-error)
  endif()
  add_link_options(-fsanitize=address,undefined)
  # Only our instrumented executables read these; the wrappers' shells, D-Bus and the keyring
  # daemon are not instrumented and never checked.
  set(velmo_asan_options "halt_on_error=1:abort_on_error=0:handle_sigill=1:detect_stack_use_after_return=1")
  set(VELMO_SANITIZER_ENV
    "ASAN_OPTIONS=${velmo_asan_options}:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  # For the few tests whose third-party drivers leak where no suppression can name them.
  set(VELMO_SANITIZER_ENV_WITHOUT_LEAKS "LSAN_OPTIONS=detect_leaks=0" "ASAN_OPTIONS=${velmo_asan_options}:detect_leaks=0")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/VelmoPrecompiledHeaders.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VelmoMoc.cmake)

# Unity builds: each target compiles its sources in batches, one compiler run per batch, so the Qt,
# QCoro and standard headers are parsed once per batch instead of once per file. The chats screens
# take smaller batches: they are the files edited most, and a touched file rebuilds its batch.
# Configure with -DVELMO_UNITY_BUILD=OFF to compile file by file (to find a missing include).
option(VELMO_UNITY_BUILD "Compile each target's sources in batches" ON)
set(VELMO_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
set(VELMO_UNITY_SMALL_BATCH 4 CACHE STRING "Sources per unity batch under the chats screens")
set(VELMO_UNITY_SMALL_BATCH_FOLDERS "src/features/chats/presentation" CACHE STRING
  "Folders whose targets take the small unity batches")
if(VELMO_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELMO_UNITY_BATCH})
endif()

# The test build compiles the product code without optimisation (-O0), with NDEBUG as the
# application has it: clang's -Og (its -O1) took twice the compile time of -O0 on the heaviest
# product units, and the tests took the same time either way, since they spend it in Qt, which is
# optimised regardless. The application that scripts/run starts builds in its own folder (the app
# preset) at the build type's level.
set(VELMO_CODE_OPTIMIZE "" CACHE STRING "Optimisation level of the product code (empty: the build type's)")
if(VELMO_CODE_OPTIMIZE AND NOT VELMO_SANITIZE)
  add_compile_options(${VELMO_CODE_OPTIMIZE})
endif()

# Test code (every target under tests/) is compiled without optimisation in the tests build: it
# runs a few times per test, and -O2 costs a quarter more compile time in the heavy test units.
# (The product code there is at VELMO_CODE_OPTIMIZE; the sanitizer build keeps its own level.)
set(VELMO_TEST_CODE_OPTIONS "")
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" AND NOT VELMO_SANITIZE)
  set(VELMO_TEST_CODE_OPTIONS -O0)
endif()

# Adds every folder below ROOT that has a CMakeLists.txt (ROOT's own list is not one of them).
function(velmo_add_units root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE "${CMAKE_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt")
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(dir "${list_file}" DIRECTORY)
    if(VELMO_UNITS)
      set(keep OFF)
      foreach(prefix IN LISTS VELMO_UNITS)
        string(FIND "${dir}/" "${prefix}/" at)
        if(at EQUAL 0)
          set(keep ON)
        endif()
      endforeach()
      if(NOT keep)
        continue()
      endif()
    endif()
    set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELMO_UNITY_BATCH})
    foreach(prefix IN LISTS VELMO_UNITY_SMALL_BATCH_FOLDERS)
      string(FIND "${dir}/" "${prefix}/" at)
      if(at EQUAL 0)
        set(CMAKE_UNITY_BUILD_BATCH_SIZE ${VELMO_UNITY_SMALL_BATCH})
      endif()
    endforeach()
    add_subdirectory("${dir}")
  endforeach()
endfunction()

# velmo_add_units(ROOT) with VELMO_TEST_CODE_OPTIONS on the targets it adds, and on nothing after.
# Their programs run from folders below the build folder and find the media module, which lands in
# the build folder beside the application (src/core/media), through their run path.
function(velmo_add_test_units root)
  get_directory_property(saved COMPILE_OPTIONS)
  add_compile_options(${VELMO_TEST_CODE_OPTIONS})
  list(APPEND CMAKE_BUILD_RPATH "${CMAKE_BINARY_DIR}")
  velmo_add_units(${root})
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${saved}")
endfunction()

# Every QML file of a module becomes its own generated C++ file, and each of them parses the same
# QtQml headers (about 4 s) for a few kilobytes of bytecode. Compiling a module's generated files
# as one unit parses those headers once. Runs at the end of the top-level list, once every module
# has its files.
function(velmo_targets_below dir out)
  get_directory_property(targets DIRECTORY "${dir}" BUILDSYSTEM_TARGETS)
  get_directory_property(subdirs DIRECTORY "${dir}" SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    velmo_targets_below("${sub}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Puts the target's own C++ sources (not the generated ones, not those that must stay alone) into
# unity groups of the target's batch size, in their listed order.
function(velmo_group_unity_batches target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(batch ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT batch)
    set(batch ${VELMO_UNITY_BATCH})
  endif()
  set(index 0)
  set(registrations "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" OUTPUT_VARIABLE path)
    if(path MATCHES "_qmltyperegistrations\\.cpp$")
      set(registrations "${path}")
      continue()
    endif()
    if(path MATCHES "^${CMAKE_BINARY_DIR}/")
      continue()
    endif()
    get_source_file_property(skip "${path}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    math(EXPR group "${index} / ${batch}")
    set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "batch${group}")
    math(EXPR index "${index} + 1")
  endforeach()
  # The module's generated type registrations include every class header of the module; the last
  # batch has parsed them and Qt's headers already, where a unit of their own would parse them again.
  if(registrations AND index GREATER 0)
    math(EXPR group "(${index} - 1) / ${batch}")
    set_source_files_properties("${registrations}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "batch${group}")
  endif()
endfunction()

function(velmo_group_qml_caches)
  velmo_targets_below("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "/\\.rcc/qmlcache/.+_(qml|js|mjs)\\.cpp$")
    list(LENGTH sources count)
    if(count GREATER 1)
      set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP qmlcache)
      # In group mode only grouped files join a unity source; the target's own sources get the
      # batches they would have had in batch mode.
      get_target_property(unity ${target} UNITY_BUILD)
      if(unity)
        velmo_group_unity_batches(${target})
      endif()
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    endif()
  endforeach()
endfunction()

# Tools that only render pictures of screens for a person to look at: no test runs them, so a normal
# build leaves them out; `cmake --build build --target <tool>` builds one on request, and
# -DVELMO_PICTURE_TOOLS=ON puts them all back into the default build.
option(VELMO_PICTURE_TOOLS "Build the screenshot tools with everything else" OFF)
function(velmo_picture_tool target)
  if(NOT VELMO_PICTURE_TOOLS)
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# g++ warns about a type with internal linkage inside a type with external linkage (a coroutine's
# frame holding a local lambda, say) when it is defined outside the main file, where another unit
# could define it again. In a unity build every source is included into the batch's file, so each
# of them is "outside"; the warning says nothing there, and without the batches it is not raised.
function(velmo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:${VELMO_UNITY_BUILD}>>:-Wno-subobject-linkage>)
endfunction()

# velmo_library(NAME <target> SOURCES ... [DEPS ...])
# One static library per folder; its folder's parent chain is on the include path as src/.
function(velmo_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_include_directories(${ARG_NAME} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
  set_target_properties(${ARG_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  velmo_warnings(${ARG_NAME})
endfunction()

# velmo_gtest(NAME <target> LABEL <area> SOURCES ... [DEPS ...] [TIMEOUT s] [KEYRING|DBUS|XVFB])
# A GoogleTest executable run headless; each suite becomes one ctest test carrying the area label (a
# large suite a few), see velmo_test_groups.
# KEYRING runs the cases inside a private D-Bus session with an unlocked gnome-keyring; DBUS
# inside a private D-Bus session alone; XVFB on a private X display with Mesa's OpenGL, and with
# DBUS also inside a private bus.
function(velmo_gtest)
  cmake_parse_arguments(ARG "KEYRING;DBUS;XVFB" "NAME;LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${VELMO_TEST_TIMEOUT})
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} velmo_test_support GTest::gtest GTest::gmock)
  target_include_directories(${ARG_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  velmo_warnings(${ARG_NAME})
  set(env
    "QT_QPA_PLATFORM=offscreen"
    "QT_QUICK_BACKEND=software"
    "QT_QUICK_CONTROLS_STYLE=Basic"
    "QML_IMPORT_PATH=${CMAKE_BINARY_DIR}/qml"
    "LC_ALL=C.UTF-8"
    "VELMO_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    ${VELMO_SANITIZER_ENV})
  # Suites that need a Secret Service, a private bus or a real GL display run as one ctest test
  # inside their wrapper; everything else is registered suite by suite.
  if(ARG_KEYRING OR ARG_DBUS OR ARG_XVFB)
    if(ARG_KEYRING)
      set(launcher "${CMAKE_SOURCE_DIR}/tests/support/with-keyring.sh")
    elseif(ARG_DBUS AND NOT ARG_XVFB)
      set(launcher "${CMAKE_SOURCE_DIR}/tests/support/with-dbus.sh")
    else()
      set(launcher "${CMAKE_SOURCE_DIR}/tests/support/with-xvfb.sh")
      list(REMOVE_ITEM env "QT_QPA_PLATFORM=offscreen" "QT_QUICK_BACKEND=software")
      # The test main falls back to offscreen when no platform is named.
      list(APPEND env "QT_QPA_PLATFORM=xcb")
    endif()
    # A real display with a private bus as well: Qt's accessibility bridge on X asks the session
    # bus, and with none it leaves libdbus's failed autolaunch behind.
    if(ARG_XVFB AND ARG_DBUS)
      set(launcher "${CMAKE_SOURCE_DIR}/tests/support/with-dbus.sh" "${launcher}")
    endif()
    add_test(NAME ${ARG_NAME} COMMAND ${launcher} $<TARGET_FILE:${ARG_NAME}>)
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
  else()
    # The environment goes in front of the command (`cmake -E env`), for listing the cases and for
    # running each group: listing already starts the application, and a list-valued ENVIRONMENT
    # property would be split into separate arguments on its way through the generated script, so
    # that only its first variable would arrive.
    velmo_test_groups(${ARG_NAME} LABELS "${ARG_LABEL}" CASE_TIMEOUT ${ARG_TIMEOUT}
      EXECUTOR "${CMAKE_COMMAND}" -E env ${env})
  endif()
endfunction()

set(VELMO_TEST_GROUP_CASES 8 CACHE STRING "Most cases of one suite that share a test process")
set(VELMO_TEST_GROUPS_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/VelmoTestGroups.cmake")

# velmo_test_groups(<target> LABELS <labels> CASE_TIMEOUT <s> EXECUTOR <command...>)
# Registers the target's GoogleTest cases as ctest tests, one per suite or part of a suite (see
# VelmoTestGroups.cmake). The cases are listed when ctest starts, and again only once the
# executable or the grouping has changed; until the target is built, one placeholder test says so.
function(velmo_test_groups target)
  cmake_parse_arguments(ARG "" "CASE_TIMEOUT" "LABELS;EXECUTOR" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups")
  set(exe "$<TARGET_FILE:${target}>")
  string(CONCAT content
    "if(EXISTS [==[${exe}]==])\n"
    "  if(NOT EXISTS [==[${base}_tests.cmake]==] OR\n"
    "     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[${exe}]==] OR\n"
    "     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN [==[${VELMO_TEST_GROUPS_SCRIPT}]==] OR\n"
    "     NOT [==[${base}_tests.cmake]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include([==[${VELMO_TEST_GROUPS_SCRIPT}]==])\n"
    "    velmo_write_test_groups(\n"
    "      EXECUTABLE [==[${exe}]==]\n"
    "      EXECUTOR [==[${ARG_EXECUTOR}]==]\n"
    "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      LABELS [==[${ARG_LABELS}]==]\n"
    "      CASE_TIMEOUT ${ARG_CASE_TIMEOUT}\n"
    "      GROUP_CASES ${VELMO_TEST_GROUP_CASES}\n"
    "      LIST_TIMEOUT 60\n"
    "      CTEST_FILE [==[${base}_tests.cmake]==])\n"
    "  endif()\n"
    "  include([==[${base}_tests.cmake]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# velmo_qmllint_test(NAME <test> TARGET <qml module target> LABEL <area>)
# Lints one QML module as a test (qmllint fails on any warning). Lint tests build inside the one
# build folder, so they never run at the same time.
function(velmo_qmllint_test)
  cmake_parse_arguments(ARG "" "NAME;TARGET;LABEL" "" ${ARGN})
  add_test(NAME ${ARG_NAME} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${ARG_TARGET}_qmllint)
  set_tests_properties(${ARG_NAME} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 600 RESOURCE_LOCK velmo_build_folder)
endfunction()

# Fuzz targets: each defines LLVMFuzzerTestOneInput. With VELMO_LIBFUZZER (clang, set by
# scripts/fuzz) they link libFuzzer and run for as long as asked; otherwise they link the replay
# driver and run as a test over their committed corpus and reproducers.
option(VELMO_LIBFUZZER "Link the fuzz targets with clang's libFuzzer instead of the replay driver" OFF)

# velmo_fuzz_target(NAME <target> SOURCES ... [DEPS ...])
# The corpus/ and reproducers/ folders next to the CMakeLists are replayed.
function(velmo_fuzz_target)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
  target_include_directories(${ARG_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
  velmo_warnings(${ARG_NAME})
  if(VELMO_LIBFUZZER)
    target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${ARG_NAME} PRIVATE velmo_fuzz_replay)
    add_test(NAME ${ARG_NAME}
      COMMAND ${ARG_NAME} "${CMAKE_CURRENT_SOURCE_DIR}/corpus" "${CMAKE_CURRENT_SOURCE_DIR}/reproducers")
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS "fuzz" TIMEOUT ${VELMO_TEST_TIMEOUT}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
  endif()
endfunction()
