#pragma once
#include <windows.h>

// The module whose resources hold the program's dialogs, bitmaps and icons. Start-up sets it;
// until then it is the running executable. Read from any thread.
HINSTANCE GetModuleInstance();
void SetModuleInstance(HINSTANCE instance);
