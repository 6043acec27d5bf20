#pragma once
#include <windows.h>
#include "CKString.h"
#include "KutilApi.h"

// An open registry key. Missing values read as the caller's default.
class KUTIL_API RegistryKey {
public:
    RegistryKey();
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;

    // Opening an absent key fails with false; creating makes every missing key of the path.
    static bool OpenRegistryKey(RegistryKey& key, HKEY parent, const CKString& path, REGSAM access);
    static bool CreateRegistryKey(RegistryKey& key, HKEY parent, const CKString& path, REGSAM access);
    static bool DeleteRegistryTree(HKEY parent, const CKString& path);

    bool IsOpen() const;
    HKEY GetHandle() const;
    void Close();

    // A DWORD is true when non-zero; a text is true when it reads "1", "true" or "yes".
    bool GetBooleanValue(const CKString& name, bool defaultValue) const;
    LONG GetLongValue(const CKString& name, LONG defaultValue) const;
    CKString GetStringValue(const CKString& name, const CKString& defaultValue) const;

    bool SetBooleanValue(const CKString& name, bool value);
    bool SetLongValue(const CKString& name, LONG value);
    bool SetStringValue(const CKString& name, const CKString& value);
    bool DeleteValue(const CKString& name);

private:
    HKEY m_key;
};
