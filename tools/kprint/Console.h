#pragma once
#include <windows.h>

#include <string>

// Lines for the person at the console, in UTF-8: progress to standard output, failures to
// standard error with the program's name in front.
void PrintLine(const std::wstring& text);
void PrintError(const std::wstring& text);

// The system's text for an error code, without the line break at its end.
std::wstring SystemMessage(DWORD error);
