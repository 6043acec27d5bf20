#pragma once
#include <windows.h>

#include <string>

// The spool service of one directory as the print driver meets it: the service's instance mutex
// tells whether a process serves the directory, and the driver starts kspool.exe with the
// directory alone as its command line and waits for the ready event before it writes a job.
class SpoolServiceStarter {
public:
    // directory: a full path without a trailing separator (a drive root keeps its own).
    explicit SpoolServiceStarter(std::wstring directory);

    // The service's name for the mark of a served directory.
    static std::wstring InstanceMutexName(const std::wstring& directory);

    // True while a process owns the instance mutex of the directory (in either spelling, with or
    // without a trailing separator).
    bool IsServed() const;
    // Starts kspool.exe from this program's folder unless the directory is served, then waits
    // for the ready event. started tells whether this call started the process.
    bool EnsureRunning(DWORD readyTimeoutMs, bool& started, std::wstring& error);

private:
    bool Start(HANDLE& process, std::wstring& error);
    bool WaitReady(HANDLE process, DWORD timeoutMs, std::wstring& error) const;

    std::wstring m_directory;
};
