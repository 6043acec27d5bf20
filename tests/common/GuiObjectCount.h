#pragma once
#include <windows.h>

namespace testcommon {

// GDI objects and windows of this process: the system's counts where it keeps them, else the
// GDI handles in use in the process's handle table and the windows found by enumeration (Wine
// does not keep the counts).
struct GuiCounts {
    unsigned gdiObjects;
    unsigned windows;
};
GuiCounts CountGuiObjects();

}  // namespace testcommon
