# korvia_add_resource_dll(<target> <rc file> <output folder> <file name without .dll>)
# A DLL that holds resources only: no code, no entry point.
function(korvia_add_resource_dll target rc_file output_dir output_name)
  add_library(${target} SHARED ${rc_file})
  set_target_properties(${target} PROPERTIES
    LINKER_LANGUAGE C
    OUTPUT_NAME ${output_name}
    RUNTIME_OUTPUT_DIRECTORY "${output_dir}"
    LIBRARY_OUTPUT_DIRECTORY "${output_dir}")
  target_link_options(${target} PRIVATE -nostdlib -Wl,-e,0 -Wl,--no-insert-timestamp)
endfunction()
