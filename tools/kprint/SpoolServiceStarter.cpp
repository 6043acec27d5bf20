#include "SpoolServiceStarter.h"

#include "Console.h"
#include "UniqueHandle.h"

namespace {

constexpr wchar_t kInstanceMutexPrefix[] = L"2E552509-BB51-4871-ADD5-AB831FBDDB3F";
constexpr wchar_t kReadyEventName[] = L"30B4574E-D16B-43f4-8EFD-437F5A70925A";
constexpr DWORD kPollMs = 10;

// What the system's native call tells of a mutex without taking it.
struct MutantBasicInformation {
    LONG currentCount;  // 1 when no thread owns it
    BOOLEAN ownedByCaller;
    BOOLEAN abandonedState;
};
using QueryMutantCall = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
constexpr DWORD kMutantQueryState = 0x0001;

// True while a process owns the mutex: one that is merely there is no instance (another program
// may hold it open for a look like this one, or its instance was killed and left it abandoned).
bool MutexOwned(const std::wstring& name) {
    UniqueHandle mutex(OpenMutexW(SYNCHRONIZE | kMutantQueryState, FALSE, name.c_str()));
    // One made by another user may be closed to us; it is there all the same.
    if (!mutex) return GetLastError() == ERROR_ACCESS_DENIED;
    static const auto query = reinterpret_cast<QueryMutantCall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryMutant")));
    MutantBasicInformation info{};
    if (!query || query(mutex.get(), 0, &info, sizeof(info), nullptr) < 0) return true;
    return info.currentCount <= 0;
}

std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

}  // namespace

SpoolServiceStarter::SpoolServiceStarter(std::wstring directory) : m_directory(std::move(directory)) {}

std::wstring SpoolServiceStarter::InstanceMutexName(const std::wstring& directory) {
    std::wstring name = std::wstring(kInstanceMutexPrefix) + L"_" + directory;
    for (wchar_t& c : name)
        if (c == L'\\') c = L'_';
    return name;
}

bool SpoolServiceStarter::IsServed() const {
    std::wstring other = m_directory;
    if (!other.empty() && other.back() == L'\\')
        other.pop_back();
    else
        other += L'\\';
    return MutexOwned(InstanceMutexName(m_directory)) || MutexOwned(InstanceMutexName(other));
}

bool SpoolServiceStarter::EnsureRunning(DWORD readyTimeoutMs, bool& started, std::wstring& error) {
    started = false;
    UniqueHandle process;
    const ULONGLONG start = GetTickCount64();
    if (!IsServed()) {
        if (!Start(*process.put(), error)) return false;
        started = true;
        // The ready event is one for every instance and may be signalled by another one already:
        // first this directory's own mark, which the new process sets before anything else.
        while (!IsServed() && WaitForSingleObject(process.get(), kPollMs) == WAIT_TIMEOUT &&
               GetTickCount64() - start < readyTimeoutMs) {
        }
    }
    ULONGLONG spent = GetTickCount64() - start;
    return WaitReady(process.get(), spent >= readyTimeoutMs ? 0 : static_cast<DWORD>(readyTimeoutMs - spent),
                     error);
}

bool SpoolServiceStarter::Start(HANDLE& process, std::wstring& error) {
    const std::wstring folder = ProgramFolder();
    const std::wstring program = folder + L"kspool.exe";
    if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error = L"cannot find " + program + L" (kprint starts the kspool.exe beside it)";
        return false;
    }
    // The whole command line is the directory: no program name, no quotes.
    std::wstring commandLine = m_directory;
    // No standard handles: the service outlives this program and must not hold its input or
    // output open (a pipe into another program would stay open until the service ends).
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = INVALID_HANDLE_VALUE;
    startup.hStdOutput = INVALID_HANDLE_VALUE;
    startup.hStdError = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &info)) {
        error = L"cannot start " + program + L": " + SystemMessage(GetLastError());
        return false;
    }
    CloseHandle(info.hThread);
    process = info.hProcess;
    return true;
}

bool SpoolServiceStarter::WaitReady(HANDLE process, DWORD timeoutMs, std::wstring& error) const {
    const ULONGLONG start = GetTickCount64();
    auto remaining = [&]() -> DWORD {
        ULONGLONG spent = GetTickCount64() - start;
        return spent >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - spent);
    };
    // The service makes the event once it holds the directory; until then there is none to open.
    UniqueHandle ready;
    for (;;) {
        ready.reset(OpenEventW(SYNCHRONIZE, FALSE, kReadyEventName));
        if (ready) break;
        if (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) break;
        if (remaining() == 0) break;
        Sleep(kPollMs);
    }
    if (ready) {
        HANDLE waits[2] = {ready.get(), process};
        DWORD count = process ? 2 : 1;
        DWORD waited = WaitForMultipleObjects(count, waits, FALSE, remaining());
        if (waited == WAIT_OBJECT_0) return true;
        if (waited == WAIT_TIMEOUT) {
            error = L"the spool service for " + m_directory + L" did not get ready within " +
                    std::to_wstring(timeoutMs / 1000) + L" s";
            return false;
        }
    }
    if (process && WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
        // Another start for the same directory may have come first; then that one serves it.
        if (IsServed()) return WaitReady(nullptr, remaining(), error);
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        error = L"kspool.exe ended at once (exit status " + std::to_wstring(code) + L") without serving " +
                m_directory;
        return false;
    }
    error = L"the spool service for " + m_directory + L" did not get ready within " +
            std::to_wstring(timeoutMs / 1000) + L" s";
    return false;
}
