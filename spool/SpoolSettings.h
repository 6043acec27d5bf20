#pragma once
#include <windows.h>

// The service's switches under HKEY_LOCAL_MACHINE\Software\Korvia, read at the moment of use:
// nothing is cached, a missing key or value gives the default.
class SpoolSettings {
public:
    static const wchar_t* KeyPath();

    static bool ProcessRSDSpoolFiles();                // default true; false ends the watcher
    static DWORD DelayCheckingRVDJobStatus();          // milliseconds, default 0
    static bool ShowMessageForRVDInsteadOfPrinting();  // default false
    static bool DoNotDeleteRSDSpoolFiles();            // default false
    // Opens the key creating it when absent; a failure, thrown or not, counts as false.
    static bool DoNotClearRSDSpoolDirectory();
};
