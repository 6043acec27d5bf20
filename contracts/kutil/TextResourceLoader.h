#pragma once
#include <windows.h>
#include "CKString.h"
#include "KutilApi.h"

// The process-wide text library. Safe to call from several threads.
//
// Text libraries live below a program's folder at
//   Korvia\Language Data\V5.0\<language>\ktext.dll
// where <language> is a locale name such as "en-US" or "he-IL".
class KUTIL_API TextResourceLoader {
public:
    // The text library of the printer's driver: from the driver's folder when it has one,
    // else from the running program's folder. reload false keeps a library already loaded
    // from the same path.
    static bool Initialize(HANDLE printer, bool reload);
    static bool Initialize(const CKString& textDllPath, bool reload);
    static CKString GenerateTextDllFilePath(HANDLE printer);
    // The user's interface language as a language folder name: the user's locale when a text
    // library for it is installed beside the running program, else its neutral language when
    // that one is installed, else "en-US".
    static CKString GetCurrentUserUILanguage();
    static CKString LoadStringW(UINT id);  // empty when the text is missing
    static bool IsRightToLeftLanguage();
    static CKString GetLoadedPath();
    static void Uninitialize();

    static CKString LanguageDataFolder(const CKString& programDirectory);  // with trailing "\"
};
