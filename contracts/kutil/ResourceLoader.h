#pragma once
#include <windows.h>
#include "CKString.h"
#include "KutilApi.h"

// One text library (ktext.dll), loaded as data: texts by numeric id.
class KUTIL_API ResourceLoader {
public:
    ResourceLoader();
    ~ResourceLoader();
    ResourceLoader(const ResourceLoader&) = delete;
    ResourceLoader& operator=(const ResourceLoader&) = delete;

    bool LoadDll(const CKString& path);  // replaces a library loaded before
    void Unload();
    bool IsLoaded() const;
    HMODULE GetModule() const;
    CKString GetPath() const;
    CKString LoadStringW(UINT id) const;  // empty when the library or the text is missing
    bool IsRightToLeftLanguage() const;   // from the language of the library's text table

    // The text of one id from any module's string table; empty when it has none.
    static CKString LoadFromModule(HMODULE module, UINT id);
    static bool IsModuleRightToLeft(HMODULE module);

private:
    HMODULE m_module;
    CKString m_path;
};
