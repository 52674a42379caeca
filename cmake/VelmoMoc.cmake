# Each class's source ends with #include "moc_<header>.cpp", so its moc output compiles in the unit
# that already parsed the class and Qt's headers; left to automoc's own unit, a target's moc output
# would parse them all again (about 90 % of that unit's time).
#
# moc follows every #include of a class header, the standard library's included, to write the list
# of files the build reruns it for. Searching the compiler's own include folders makes each run about
# three times slower (about 1 s a header against 0.3 s here) and changes nothing moc writes: the
# standard library declares no Qt classes, and moc takes the compiler's macros from the
# predefined-macros header it is given anyway. A new standard library comes with a new compiler,
# which rebuilds everything regardless.
function(velmo_use_lean_moc)
  get_target_property(real_moc Qt6::moc IMPORTED_LOCATION)
  if(NOT real_moc)
    get_target_property(real_moc Qt6::moc LOCATION)
  endif()
  set(patterns)
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    list(APPEND patterns "\"-I${dir}\"")
  endforeach()
  if(NOT real_moc OR NOT patterns)
    return()
  endif()
  list(JOIN patterns "|" VELMO_MOC_DROPPED)
  set(VELMO_MOC_REAL "${real_moc}")
  set(wrapper "${CMAKE_BINARY_DIR}/tools/moc")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/moc/moc.in" "${wrapper}" @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  velmo_targets_below("${CMAKE_SOURCE_DIR}" targets)
  foreach(target IN LISTS targets)
    get_target_property(imported ${target} IMPORTED)
    get_target_property(automoc ${target} AUTOMOC)
    # The targets Qt adds to hold a module's compiled resources, its QML caches or a plugin's
    # import declare no Qt classes: moc would only scan them and compile an empty unit for each.
    if(NOT imported AND automoc AND target MATCHES "(_resources_[0-9]+|_qmlcache|plugin_init)$")
      set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    elseif(NOT imported AND automoc)
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${wrapper}")
    endif()
  endforeach()
endfunction()
