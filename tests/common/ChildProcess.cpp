/*
 * Runs a child program with its standard output and error sent to one anonymous pipe, and collects
 * the text while waiting for it to end. RunProcess alternates between draining the pipe through
 * ReadAvailable and a short wait on the process, until it exits or its time is up.
 */
#include "ChildProcess.h"

namespace testcommon {

namespace {

// Takes what the pipe holds now, without waiting for more.
void ReadAvailable(HANDLE pipe, std::string& text) {
    char buffer[4096];
    DWORD available = 0;
    // ReadFile would block on an empty pipe, so it is called only once the peek reports bytes. The
    // peek fails when the pipe is empty and its write ends are closed, which also ends the loop.
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        DWORD n = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) || n == 0) return;
        text.append(buffer, n);
    }
}

}  // namespace

int RunProcess(const std::wstring& commandLine, std::string* output, DWORD timeoutMs) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readPipe = nullptr, writePipe = nullptr;
    if (!CreatePipe(&readPipe, &writePipe, &inheritable, 0)) return -1;
    // Both ends were created inheritable; the child needs only the write end.
    SetHandleInformation(readPipe, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writePipe;
    startup.hStdError = writePipe;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line buffer, so it gets a modifiable copy.
    std::wstring line = commandLine;
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(writePipe);
    if (!started) {
        CloseHandle(readPipe);
        if (output) *output = "cannot start: error " + std::to_string(GetLastError());
        return -1;
    }
    // The pipe is emptied while the program runs, so that a program with much to say never
    // waits on a full pipe.
    std::string text;
    const ULONGLONG start = GetTickCount64();
    DWORD code = DWORD(-1);
    for (;;) {
        ReadAvailable(readPipe, text);
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
            // Picks up what was written between the last read and the exit.
            ReadAvailable(readPipe, text);
            GetExitCodeProcess(process.hProcess, &code);
            break;
        }
        // On this path code keeps its initial value, so the caller gets -1.
        if (GetTickCount64() - start > timeoutMs) {
            TerminateProcess(process.hProcess, DWORD(-1));
            text += "\n(ended after " + std::to_string(timeoutMs) + " ms)";
            break;
        }
    }
    CloseHandle(readPipe);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (output) *output = text;
    return int(code);
}

}  // namespace testcommon
