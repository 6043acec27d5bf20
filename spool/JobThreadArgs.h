#pragma once
#include <windows.h>

#include "FixedPath.h"

class JobFailureLog;
class SpoolerJobSource;
struct SpoolLimits;

// The argument of one job thread: written by the service before the thread starts, only read by
// the thread, freed by the service after every job thread has ended.
// The job thread posts a packet with this key to the service's completion port when it ends.
constexpr ULONG_PTR kJobEndedKey = 1;

struct JobThreadArgs {
    FixedPath ticketPath;
    HANDLE deviceLock;
    // The watcher's completion port, told when the job ends (none: nobody is told).
    HANDLE jobEndedPort;
    // The service's limits, where spooler job records come from and where jobs that are not
    // delivered are recorded; all outlive every job.
    const SpoolLimits* limits;
    SpoolerJobSource* jobSource;
    JobFailureLog* failureLog;
};
