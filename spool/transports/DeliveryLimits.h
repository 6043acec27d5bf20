#pragma once
#include <windows.h>

// Bounds on the waits of a delivery, far beyond what a working printer and driver reach, so that
// one dead printer or a stalled driver cannot hold the device lock for ever. Tests inject shorter ones.
struct DeliveryLimits {
    // A printer that refuses the connection (switched off, warming up, busy) is tried again after
    // a pause growing by one step per attempt up to the largest pause, for at most connectRetryMs.
    DWORD connectRetryFirstPauseMs = 5000;
    DWORD connectRetryPauseStepMs = 5000;
    DWORD connectRetryLargestPauseMs = 30000;
    DWORD connectRetryMs = 5 * 60 * 1000;
    // A printer that takes no byte of pending data for this long fails the delivery.
    DWORD sendStallMs = 10 * 60 * 1000;
    // After our half-close, a printer silent for this long without closing its side has the job:
    // the delivery counts as sent.
    DWORD closeWaitMs = 90 * 1000;
    // ... and one that keeps talking without closing has it after this long.
    DWORD closeWaitTotalMs = 10 * 60 * 1000;
    // A data file held open by its writer without growing for this long is a failed read.
    DWORD dataStallMs = 10 * 60 * 1000;
};
