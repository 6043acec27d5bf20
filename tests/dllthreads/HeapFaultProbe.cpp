// Makes the faults the suite's checks must see, each in a run of its own:
//   heap_fault_probe badfree   frees a pointer the heap never gave out (a heap report)
//   heap_fault_probe crash     writes through a null pointer (a backtrace, and the end at once)
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"badfree") {
        static char notFromTheHeap[64];
        HeapFree(GetProcessHeap(), 0, notFromTheHeap + 8);
        return 0;
    }
    if (mode == L"crash") {
        std::printf("crashing now\n");
        std::fflush(stdout);
        *static_cast<volatile int*>(nullptr) = 1;
        return 0;
    }
    std::printf("usage: heap_fault_probe badfree|crash\n");
    return 2;
}
