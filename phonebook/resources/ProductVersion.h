#pragma once
// The version of the programs that ship together, kpbook.exe and kspool.exe: their version
// resources, kpbook's manifest and the about box's build version text all take it from here.
#define KORVIA_VERSION_MAJOR 5
#define KORVIA_VERSION_MINOR 0
#define KORVIA_VERSION_PATCH 0
#define KORVIA_VERSION_BUILD 1
// The same four numbers as text, for the version resources' strings.
#define KORVIA_VERSION_TEXT "5.0.0.1"
