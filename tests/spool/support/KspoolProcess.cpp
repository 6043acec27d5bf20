#include "KspoolProcess.h"

#include "SpoolTestHelpers.h"

namespace {

constexpr wchar_t kReadyEventName[] = L"30B4574E-D16B-43f4-8EFD-437F5A70925A";

}  // namespace

std::wstring KspoolPath() {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    // A module at C:\b\tests\t.exe gives C:\b\tests\..\out\kspool.exe, which GetFullPathNameW
    // folds into C:\b\out\kspool.exe.
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\..\\out\\kspool.exe";
    wchar_t full[MAX_PATH];
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

KspoolProcess::KspoolProcess(const std::wstring& commandLine) {
    std::wstring exe = KspoolPath();
    // CreateProcessW may write into the command line buffer, so it gets a copy of its own.
    std::wstring line = commandLine;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        m_process.reset(info.hProcess);
        CloseHandle(info.hThread);
    }
}

KspoolProcess::~KspoolProcess() {
    if (Running()) TerminateProcess(m_process.get(), 1);
}

bool KspoolProcess::Kill() {
    if (!m_process) return false;
    TerminateProcess(m_process.get(), 1);
    return WaitForSingleObject(m_process.get(), 10000) == WAIT_OBJECT_0;
}

bool KspoolProcess::Running() const {
    return m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT;
}

long KspoolProcess::WaitExit(DWORD timeoutMs) {
    if (!m_process || WaitForSingleObject(m_process.get(), timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(m_process.get(), &code);
    return static_cast<long>(code);
}

bool WaitForReadyEvent(DWORD timeoutMs) {
    HANDLE ready = nullptr;
    // The event can be opened only after some process has created it, hence the retries.
    WaitUntil([&] { return (ready = OpenEventW(SYNCHRONIZE, FALSE, kReadyEventName)) != nullptr; }, timeoutMs, 5);
    if (!ready) return false;
    bool signalled = WaitForSingleObject(ready, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(ready);
    return signalled;
}
