#pragma once
#include <windows.h>
#include <cstddef>

// Every path of the service is a fixed array of this many UTF-16 units, terminator included.
constexpr size_t kPathUnits = 260;
using FixedPath = wchar_t[kPathUnits];

// Copies text into path, cut to fit, always terminated.
void FixedPathCopy(FixedPath& path, const wchar_t* text);
// Appends at most count units of text (fewer when a NUL comes first or the path is full).
void FixedPathAppend(FixedPath& path, const wchar_t* text, size_t count = static_cast<size_t>(-1));
// True when the last four units of path equal suffix (".TKT"), compared without regard to case.
bool FixedPathEndsWith(const wchar_t* path, const wchar_t* suffix);
// The same path with its last four units (".TKT", ".PRN"...) replaced by suffix.
void FixedPathWithSuffix(const wchar_t* path, const wchar_t* suffix, FixedPath& out);
// The data file of a ticket: the same path with the last four units replaced by ".PRN".
void DataFilePathOf(const wchar_t* ticketPath, FixedPath& dataPath);
