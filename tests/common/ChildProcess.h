#pragma once
#include <windows.h>

#include <string>

namespace testcommon {

// Runs a program to its end and gives its exit code, or -1 when it cannot start or does not end
// within the time (it is then ended). Its standard output and error are read into output.
int RunProcess(const std::wstring& commandLine, std::string* output = nullptr, DWORD timeoutMs = 60000);

}  // namespace testcommon
