/*
 * Reads strings out of a library mapped as data, and judges from its string resources whether its
 * language runs right to left. Until LoadDll succeeds, strings come back empty and the direction
 * as false. The loader owns its module until Unload, the next successful LoadDll or destruction,
 * while the static helpers work on a module handle they do not own.
 */
#include "ResourceLoader.h"

#include <utility>

ResourceLoader::ResourceLoader() : m_module(nullptr) {}
ResourceLoader::~ResourceLoader() { Unload(); }

bool ResourceLoader::LoadDll(const CKString& path) {
    if (path.IsBlank()) return false;
    // Only the library's resources are used: map it as data, so none of its code ever runs.
    HMODULE module = LoadLibraryExW(path.GetString(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) module = LoadLibraryExW(path.GetString(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    // The old module goes only once the new one is mapped, so a failed load leaves the loader as
    // it was.
    Unload();
    m_module = module;
    m_path = path;
    return true;
}

void ResourceLoader::Unload() {
    if (m_module) FreeLibrary(std::exchange(m_module, nullptr));
    m_path.Empty();
}

bool ResourceLoader::IsLoaded() const { return m_module != nullptr; }
HMODULE ResourceLoader::GetModule() const { return m_module; }
CKString ResourceLoader::GetPath() const { return m_path; }

CKString ResourceLoader::LoadStringW(UINT id) const { return m_module ? LoadFromModule(m_module, id) : CKString(); }

bool ResourceLoader::IsRightToLeftLanguage() const { return m_module && IsModuleRightToLeft(m_module); }

// Id 35 lies in block 35 / 16 + 1 = 3, since blocks are numbered from 1, at index 35 % 16 = 3
// within it. The texts before it have to be stepped over one by one.
CKString ResourceLoader::LoadFromModule(HMODULE module, UINT id) {
    // A string table block holds 16 texts, each a length word followed by that many units.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id / 16 + 1), RT_STRING);
    if (!found) return CKString();
    HGLOBAL loaded = LoadResource(module, found);
    const WORD* words = loaded ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
    DWORD size = SizeofResource(module, found) / sizeof(WORD);
    if (!words) return CKString();
    DWORD at = 0;
    for (UINT index = 0; index < 16 && at < size; ++index) {
        DWORD length = words[at++];
        // at is no greater than size here, so the subtraction cannot wrap around.
        if (length > size - at) return CKString();  // a damaged table
        // The stored texts have no terminator, so the length must be passed on.
        if (index == id % 16) return CKString(reinterpret_cast<const wchar_t*>(words + at), static_cast<int>(length));
        at += length;
    }
    return CKString();
}

namespace {

BOOL CALLBACK FirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
    *reinterpret_cast<ULONG_PTR*>(param) = reinterpret_cast<ULONG_PTR>(name);
    return IS_INTRESOURCE(name) ? FALSE : TRUE;  // string blocks are numbered
}

BOOL CALLBACK FirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
    *reinterpret_cast<WORD*>(param) = language;
    return FALSE;
}

}  // namespace

bool ResourceLoader::IsModuleRightToLeft(HMODULE module) {
    ULONG_PTR block = 0;
    // The answer comes through block, because a callback that stops early makes the function
    // itself return false. If the blocks all have names, block ends up holding the address of one,
    // which the next test refuses.
    EnumResourceNamesW(module, RT_STRING, FirstName, reinterpret_cast<LONG_PTR>(&block));
    if (!block || !IS_INTRESOURCE(block)) return false;
    WORD language = 0;
    EnumResourceLanguagesW(module, RT_STRING, reinterpret_cast<LPCWSTR>(block), FirstLanguage,
                           reinterpret_cast<LONG_PTR>(&language));
    // Only the primary language counts, so the regional forms of Arabic all give the same answer.
    switch (PRIMARYLANGID(language)) {
        case LANG_ARABIC:
        case LANG_HEBREW:
        case LANG_PERSIAN:
        case LANG_URDU:
        case LANG_SYRIAC:
        case LANG_DIVEHI:
        case LANG_PASHTO:
        case LANG_UIGHUR:
            return language != 0;
        default:
            return false;
    }
}
