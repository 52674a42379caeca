# Precompiled headers: the headers nearly every unit includes (Qt's core, GUI, QML and Quick
# modules, QCoro and the standard library; for tests also GoogleTest and Qt's test module) are parsed,
# and their common templates instantiated, once per build instead of once per unit. With clang a unit
# then compiles in about two thirds of the time. g++ gained nothing from them here (its time goes to
# instantiating and generating the units' own code), so they are on for clang only, which compiles
# both test builds. Every unit still includes what it uses; the application's g++ build (the app
# preset, without them) checks that.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(velmo_precompiled_default ON)
else()
  set(velmo_precompiled_default OFF)
endif()
option(VELMO_PRECOMPILED_HEADERS "Compile with precompiled common headers" ${velmo_precompiled_default})

if(VELMO_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_LAUNCHER)
  # The compiler cache takes units that use a precompiled header only when told that the header's
  # macros and time stamps may be trusted; the header's own inputs stay in its key.
  set(CMAKE_CXX_COMPILER_LAUNCHER env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# velmo_add_precompiled_headers(<host target> <header> <libraries...>)
# A target that compiles nothing but the header, for other targets to reuse.
function(velmo_add_precompiled_headers host header)
  add_library(${host} OBJECT "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/precompiled/host.cpp")
  target_link_libraries(${host} PRIVATE ${ARGN})
  target_include_directories(${host} PRIVATE "${CMAKE_SOURCE_DIR}/src")
  target_precompile_headers(${host} PRIVATE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/precompiled/${header}")
  # Without a time stamp inside, a rebuild of the same folder takes the compiled header from the
  # cache. It still names the folder's own paths, so a clone elsewhere compiles its own.
  target_compile_options(${host} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
endfunction()

# Gives every target below src/ the product headers and every target below tests/ the test headers.
# Runs at the end of the top-level list, once every target exists.
function(velmo_use_precompiled_headers)
  if(NOT VELMO_PRECOMPILED_HEADERS)
    return()
  endif()
  velmo_add_precompiled_headers(velmo_product_headers product_headers.h
    Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick QCoro6::Core)
  velmo_add_precompiled_headers(velmo_test_headers test_headers.h
    Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick Qt6::Test QCoro6::Core GTest::gtest GTest::gmock)
  # Test code may compile at its own optimisation level (see VELMO_TEST_CODE_OPTIONS); clang refuses
  # a header made at another.
  target_compile_options(velmo_test_headers PRIVATE ${VELMO_TEST_CODE_OPTIONS})
  velmo_targets_below("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^velmo_(product|test)_headers$"
       # Compiled resources hold only data, and without Qt's position-independent code.
       OR target MATCHES "^rcc_object_|_resources_[0-9]+$"
       # QML plugins compile Qt's plugin headers with the static-plugin macros, which a shared
       # header made without them would have decided already.
       OR target MATCHES "plugin(_init)?$")
      continue()
    endif()
    # The shared headers are compiled as position-independent code, as Qt asks of everything that
    # links it; a library that links no Qt would otherwise differ from them.
    if(NOT type STREQUAL "EXECUTABLE")
      set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    # Every class's moc output is included by its own source, so the unit automoc adds for the rest
    # holds nothing; loading the shared header would be its whole cost.
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
      TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    get_target_property(dir ${target} SOURCE_DIR)
    if(dir MATCHES "^${CMAKE_SOURCE_DIR}/tests(/|$)")
      target_precompile_headers(${target} REUSE_FROM velmo_test_headers)
    elseif(dir MATCHES "^${CMAKE_SOURCE_DIR}/src(/|$)" OR dir STREQUAL CMAKE_SOURCE_DIR)
      target_precompile_headers(${target} REUSE_FROM velmo_product_headers)
    endif()
  endforeach()
endfunction()
