#pragma once
#include <windows.h>

#include "FixedPath.h"

class SpoolerJobSource;
struct SpoolLimits;

// The argument of one job thread: written by the service before the thread starts, only read by
// the thread, freed by the service after every job thread has ended.
struct JobThreadArgs {
    FixedPath ticketPath;
    HANDLE deviceLock;
    // The service's limits and where spooler job records come from; both outlive every job.
    const SpoolLimits* limits;
    SpoolerJobSource* jobSource;
};
