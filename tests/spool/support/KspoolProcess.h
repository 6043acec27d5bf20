#pragma once
#include <windows.h>

#include <string>

#include "UniqueHandle.h"

// The shipped kspool.exe of this build (out\kspool.exe beside the tests' folder).
std::wstring KspoolPath();

// One kspool.exe, started as the driver starts it: the program as the application name and
// exactly the given command line. Ended by force when still running at destruction.
class KspoolProcess {
public:
    explicit KspoolProcess(const std::wstring& commandLine);
    ~KspoolProcess();
    KspoolProcess(const KspoolProcess&) = delete;
    KspoolProcess& operator=(const KspoolProcess&) = delete;

    bool Started() const { return static_cast<bool>(m_process); }
    bool Running() const;
    // Ends it at once, as a crash, a logoff or a power cut would; true once it has ended.
    bool Kill();
    // The exit status, or -1 when the process has not ended in time.
    long WaitExit(DWORD timeoutMs);

private:
    UniqueHandle m_process;
};

// Waits, as the driver does, for the ready event that every instance shares: true once it exists
// and is signalled (which says nothing about which instance signalled it).
bool WaitForReadyEvent(DWORD timeoutMs);
