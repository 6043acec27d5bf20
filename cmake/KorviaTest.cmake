# GoogleTest and GoogleMock from Debian's sources, built by the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(_t gtest gtest_main gmock gmock_main)
  if(TARGET ${_t})
    target_compile_options(${_t} PRIVATE -w)
  endif()
endforeach()

# The headers every test program reads, compiled once and reused by each: they are most of the
# time a test source takes to build.
# GCC 12 takes a std::wstring made from a short literal for a read past the literal once these
# headers come first (-Warray-bounds, -Wstringop-overread); the tests and the headers they reuse
# leave those two warnings out.
add_library(korvia_test_pch STATIC ${CMAKE_CURRENT_LIST_DIR}/KorviaTestPch.cpp)
target_link_libraries(korvia_test_pch PRIVATE gmock gtest)
target_compile_options(korvia_test_pch PRIVATE -Wno-array-bounds -Wno-stringop-overread)
target_precompile_headers(korvia_test_pch PRIVATE
  <windows.h> <gmock/gmock.h> <gtest/gtest.h> <functional> <memory> <string> <vector>)

# korvia_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI])
# One test executable, run by CTest through Wine. Test programs live outside the shipping folder
# and find the shipped DLLs through WINEPATH.
function(korvia_add_test name)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KORVIA_TEST_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overread)
  target_precompile_headers(${name} REUSE_FROM korvia_test_pch)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${KORVIA_TEST_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(T_GUI)
    set_tests_properties(${name} PROPERTIES LABELS gui)
  endif()
endfunction()

# korvia_add_heap_validated_test(<name> [arguments...]): the test program <name> once more, with Wine
# checking the whole heap at every heap call (several times slower). It runs as a copy,
# <name>_validated.exe, and keeps the original test's locks, fixtures, labels and environment.
function(korvia_add_heap_validated_test name)
  set(_copy ${KORVIA_TEST_DIR}/${name}_validated.exe)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${name}> ${_copy})
  add_test(NAME ${name}_validated
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/common/run-with-heap-validation.sh ${CMAKE_CROSSCOMPILING_EMULATOR}
            ${_copy} ${ARGN}
    WORKING_DIRECTORY ${KORVIA_TEST_DIR})
  set_tests_properties(${name}_validated PROPERTIES TIMEOUT 600)
  foreach(_property RESOURCE_LOCK FIXTURES_REQUIRED LABELS ENVIRONMENT)
    get_test_property(${name} ${_property} _value)
    if(_value)
      set_tests_properties(${name}_validated PROPERTIES ${_property} "${_value}")
    endif()
  endforeach()
endfunction()
