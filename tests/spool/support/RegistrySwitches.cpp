/*
 * Changes values under Software\Korvia and undoes the changes later. SetDword, SetString and
 * Delete first call Remember, which saves a value's earlier state in m_saved; RestoreAll writes
 * those states back and empties the list, and the destructor calls it.
 */
#include "RegistrySwitches.h"

#include <algorithm>

namespace {

HKEY OpenForWriting(const std::wstring& path) {
    HKEY key = nullptr;
    // Opens the key if it exists and otherwise creates it, along with missing parents.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

}  // namespace

RegistrySwitches::RegistrySwitches() = default;

RegistrySwitches::~RegistrySwitches() { RestoreAll(); }

std::wstring RegistrySwitches::KeyPath(const std::wstring& subKey) {
    return subKey.empty() ? L"Software\\Korvia" : L"Software\\Korvia\\" + subKey;
}

void RegistrySwitches::Remember(const std::wstring& subKey, const std::wstring& name) {
    // Only the first touch is saved: when 0 is changed to 1 and then to 2, the value to put back
    // is 0.
    for (const Saved& saved : m_saved)
        if (saved.subKey == subKey && saved.name == name) return;
    // Stays marked as not existing when the key or value is absent, which makes RestoreAll delete
    // the value.
    Saved saved{subKey, name, false, 0, {}};
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(subKey).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD size = 0;
        // The first query yields only the size, the second fills the buffer. Type and raw bytes
        // are kept, so a value of any type can be put back.
        if (RegQueryValueExW(key, name.c_str(), nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
            saved.data.resize(size);
            saved.existed = RegQueryValueExW(key, name.c_str(), nullptr, &saved.type, saved.data.data(),
                                             &size) == ERROR_SUCCESS;
        }
        RegCloseKey(key);
    }
    m_saved.push_back(saved);
}

void RegistrySwitches::SetDword(const std::wstring& name, DWORD value, const std::wstring& subKey) {
    Remember(subKey, name);
    HKEY key = OpenForWriting(KeyPath(subKey));
    if (!key) return;
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

void RegistrySwitches::SetString(const std::wstring& name, const std::wstring& value,
                                 const std::wstring& subKey) {
    Remember(subKey, name);
    HKEY key = OpenForWriting(KeyPath(subKey));
    if (!key) return;
    // REG_SZ data is measured in bytes with its terminator: "ab" takes (2 + 1) * 2 = 6.
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

void RegistrySwitches::Delete(const std::wstring& name, const std::wstring& subKey) {
    Remember(subKey, name);
    HKEY key = nullptr;
    // Opened, not created: without the key there is no value to delete.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath(subKey).c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key, name.c_str());
    RegCloseKey(key);
}

void RegistrySwitches::RestoreAll() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        HKEY key = OpenForWriting(KeyPath(it->subKey));
        if (!key) continue;
        if (it->existed)
            RegSetValueExW(key, it->name.c_str(), 0, it->type, it->data.data(),
                           static_cast<DWORD>(it->data.size()));
        else
            RegDeleteValueW(key, it->name.c_str());
        RegCloseKey(key);
    }
    // Emptied so that the destructor does not restore a second time, and a value changed after
    // this is remembered afresh.
    m_saved.clear();
}
