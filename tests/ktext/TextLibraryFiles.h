#pragma once
#include <windows.h>
#include <set>
#include <string>
#include "CKString.h"

// Where the built text libraries lie, seen from a program of this build (tests/ or tools/):
// <build>\out\Korvia\Language Data\V5.0\<language>\ktext.dll.
CKString TextLibraryPath(const wchar_t* language);

// The printf conversions of a text, one letter each in order ("%%" is a literal and gives none).
// A conversion with a length modifier, a '*' width or no letter at all gives a longer token, so it
// never equals a signature letter.
std::string PrintfConversions(const std::wstring& text);

// The members of a character set written in the edit filter's set notation: a backslash makes the
// next character literal, "a-c" between two characters is a range, a trailing backslash ends the
// notation; members are the low 8 bits of each character.
std::set<unsigned char> ReadSetNotation(const std::wstring& notation);

// The same text read literally: the low 8 bits of each of its characters.
std::set<unsigned char> ReadLiterally(const std::wstring& text);
