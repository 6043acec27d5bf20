#pragma once
#include <windows.h>

#include "transports/DeliveryLimits.h"

// The service's time limits. The program runs with these defaults; tests inject shorter ones.
struct SpoolLimits {
    // The watcher ends after this long without a file-name change in the spool directory.
    DWORD idleMs = 60000;
    // Once it has let the directory go, the service watches this much longer for a ticket from a
    // driver that looked just before and still took the directory for served.
    DWORD giveUpWatchMs = 1000;
    // Bounds on waits that the driver or the spooler could otherwise stretch for ever:
    // a ticket the driver never releases (then it is read as it is),
    DWORD ticketReleaseMs = 10 * 60 * 1000;
    // a data file that never appears or never gets more than one byte while held (then the job is
    // logged and its files removed; the setting RSDSpoolDataWaitSeconds overrides it),
    DWORD dataFileWaitMs = 10 * 60 * 1000;
    // a spooler job that stays paused (then it is drained as when its ticket vanishes).
    DWORD pausedJobMs = 24 * 60 * 60 * 1000;
    DeliveryLimits delivery;
};
