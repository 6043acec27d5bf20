#pragma once
// What kutil.dll keeps for the process: the per-thread slot, made when the library is loaded, and
// the text library; both are freed when the library is unloaded, never at process exit.
bool PerThreadSlotAttach();
void PerThreadSlotDetach();
void ProcessTextLibraryDetach();
