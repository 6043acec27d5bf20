#pragma once
// The library's per-thread slot, made when the library is loaded and freed when it is unloaded.
bool PerThreadSlotAttach();
void PerThreadSlotDetach();
