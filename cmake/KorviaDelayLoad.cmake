# korvia_delay_load(<target> <library>...): the target binds these system libraries on the first
# call into each (delay-loaded) instead of when it is loaded. For each library,
# <target's source folder>/delayload/<library>.def names the library's file and the functions
# the target calls; dlltool makes the delay-load import library from it. The ordinary import
# library follows it, so a function missing from the list is bound at load as before.
find_program(KORVIA_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)

function(korvia_delay_load target)
  get_target_property(_source ${target} SOURCE_DIR)
  get_target_property(_binary ${target} BINARY_DIR)
  set(_libs)
  foreach(_name IN LISTS ARGN)
    set(_def ${_source}/delayload/${_name}.def)
    set(_lib ${_binary}/lib${_name}_${target}_delay.a)
    file(STRINGS ${_def} _library REGEX "^LIBRARY ")
    string(REGEX REPLACE "^LIBRARY \"?([^\"]+)\"?$" "\\1" _file "${_library}")
    add_custom_command(OUTPUT ${_lib}
      COMMAND ${KORVIA_DLLTOOL} --input-def ${_def} --output-delaylib ${_lib} --dllname ${_file}
      DEPENDS ${_def}
      COMMENT "Making the delay-load library of ${_file} for ${target}")
    list(APPEND _libs ${_lib})
  endforeach()
  add_custom_target(${target}_delay_libs DEPENDS ${_libs})
  add_dependencies(${target} ${target}_delay_libs)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "STATIC_LIBRARY")
    set(_scope PUBLIC)
  else()
    set(_scope PRIVATE)
  endif()
  target_link_libraries(${target} ${_scope} ${_libs} delayimp ${ARGN})
endfunction()
