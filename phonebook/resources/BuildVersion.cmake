# Writes BuildVersion.h with the build version text of the about box: the four version numbers,
# the build mark (R for a release build, D for a debug build), a blank and the build date as
# year.month.day. Run at every build (cmake -P); the file is rewritten only when the text
# changes, so what includes it is recompiled once a day at most. SOURCE_DATE_EPOCH, when set,
# fixes the date for reproducible builds.
#   cmake -DVERSION=<major.minor.patch.build> -DBUILD_MARK=<R|D> -DOUTPUT=<BuildVersion.h> -P BuildVersion.cmake
if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "VERSION must be four numbers, major.minor.patch.build, not '${VERSION}'")
endif()
set(_version ${VERSION})
string(TIMESTAMP _date "%Y.%m.%d")

set(_text "#pragma once
// Made at build time by phonebook/resources/BuildVersion.cmake. Do not edit.
// Version numbers, build mark (R release, D debug), build date.
#define KPBOOK_BUILD_VERSION_TEXT L\"${_version} ${BUILD_MARK} ${_date}\"
")
set(_old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" _old)
endif()
if(NOT _old STREQUAL _text)
  file(WRITE "${OUTPUT}" "${_text}")
endif()
