// Kept apart from the rest of the benchmarks' support so that a program that does not call it,
// like the plain yardstick program, does not load kutil.dll.
#include "BenchSupport.h"

#include <commctrl.h>

#include <cstdio>

#include "TextResourceLoader.h"

namespace bench {

bool StartEnglishUi() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    const std::wstring library =
        ProgramDirectory() + L"..\\out\\Korvia\\Language Data\\V5.0\\en-US\\ktext.dll";
    if (TextResourceLoader::Initialize(CKString(library.c_str()), false)) return true;
    std::printf("no text library in ..\\out\n");
    return false;
}

}  // namespace bench
