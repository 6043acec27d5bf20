#pragma once
#include <windows.h>

// The state a USB printer reports: the port status byte of the printer class and what it says.
struct USBStatus {
    DWORD portStatus;  // the raw status byte
    BOOL paperEmpty;
    BOOL selected;  // on line
    BOOL noError;
};
