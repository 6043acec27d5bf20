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
    // How long a job waits for its data file to appear and to hold more than one byte while the
    // driver holds it, before the job is logged and removed: "RSDSpoolDataWaitSeconds", in
    // seconds (at least 1); defaultMs when it is not set.
    static DWORD SpoolDataWaitMs(DWORD defaultMs);
    // Opens the key creating it when absent; a failure, thrown or not, counts as false.
    static bool DoNotClearRSDSpoolDirectory();
};
