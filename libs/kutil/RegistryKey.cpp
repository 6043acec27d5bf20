/*
 * Wraps one open registry key, which is closed by Close, by destruction or before another key
 * takes its place. Moving hands the handle over and leaves the source closed, and the static open
 * and create functions fill a key passed in by reference. Reads fall back to the caller's default
 * when the key is closed, the value is missing or its type does not fit. Writes report failure as
 * false.
 */
#include "RegistryKey.h"

#include <utility>
#include <vector>

RegistryKey::RegistryKey() : m_key(nullptr) {}
RegistryKey::~RegistryKey() { Close(); }
RegistryKey::RegistryKey(RegistryKey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
    // Without this test, moving a key onto itself would close its handle and lose it.
    if (this != &other) {
        Close();
        m_key = std::exchange(other.m_key, nullptr);
    }
    return *this;
}

bool RegistryKey::OpenRegistryKey(RegistryKey& key, HKEY parent, const CKString& path, REGSAM access) {
    // Closing comes before the attempt, so a failure leaves key closed and not at its former
    // place. For the same reason parent must not be the handle that key itself holds.
    key.Close();
    HKEY opened = nullptr;
    if (RegOpenKeyExW(parent, path.GetString(), 0, access, &opened) != ERROR_SUCCESS) return false;
    key.m_key = opened;
    return true;
}

bool RegistryKey::CreateRegistryKey(RegistryKey& key, HKEY parent, const CKString& path, REGSAM access) {
    key.Close();
    HKEY created = nullptr;
    // A key that already exists is opened with its contents intact.
    if (RegCreateKeyExW(parent, path.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &created,
                        nullptr) != ERROR_SUCCESS)
        return false;
    key.m_key = created;
    return true;
}

bool RegistryKey::DeleteRegistryTree(HKEY parent, const CKString& path) {
    if (path.IsBlank()) return false;  // never the parent itself
    // The tree goes first because RegDeleteKeyW refuses a key that still has subkeys. A key
    // already gone at either step counts as deleted.
    LSTATUS status = RegDeleteTreeW(parent, path.GetString());
    if (status == ERROR_SUCCESS) status = RegDeleteKeyW(parent, path.GetString());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

bool RegistryKey::IsOpen() const { return m_key != nullptr; }
HKEY RegistryKey::GetHandle() const { return m_key; }
void RegistryKey::Close() {
    if (m_key) RegCloseKey(std::exchange(m_key, nullptr));
}

bool RegistryKey::GetBooleanValue(const CKString& name, bool defaultValue) const {
    if (!m_key) return defaultValue;
    DWORD type = 0, size = 0;
    // Asks for type and size only, to pick the matching reader below.
    if (RegQueryValueExW(m_key, name.GetString(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return defaultValue;
    // The default goes along as 1 or 0, so it still holds if the second read fails.
    if (type == REG_DWORD) return GetLongValue(name, defaultValue ? 1 : 0) != 0;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        CKString text = GetStringValue(name, L"");
        text.Trim();
        if (text == L"1" || text.CompareNoCase(L"true") == 0 || text.CompareNoCase(L"yes") == 0) return true;
        if (text == L"0" || text.CompareNoCase(L"false") == 0 || text.CompareNoCase(L"no") == 0) return false;
    }
    // Reached for other value types and for text that is neither a yes nor a no, such as "maybe".
    return defaultValue;
}

LONG RegistryKey::GetLongValue(const CKString& name, LONG defaultValue) const {
    if (!m_key) return defaultValue;
    DWORD value = 0, type = 0, size = sizeof(value);
    // There is room for four bytes: longer data makes the call fail, and shorter data is caught by
    // the size test.
    if (RegQueryValueExW(m_key, name.GetString(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return defaultValue;
    return static_cast<LONG>(value);
}

CKString RegistryKey::GetStringValue(const CKString& name, const CKString& defaultValue) const {
    if (!m_key) return defaultValue;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(m_key, name.GetString(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return defaultValue;
    // Room for a terminator the stored value may lack; the value may also change in between.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    // One unit is held back from the call and so stays zero. A stored size of 10 bytes gives 7
    // units, of which 6, or 12 bytes, are offered.
    DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    LSTATUS status =
        RegQueryValueExW(m_key, name.GetString(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return defaultValue;
    // The text ends at the first zero. Variable names in a REG_EXPAND_SZ value are left
    // unexpanded.
    return CKString(buffer.data());
}

bool RegistryKey::SetBooleanValue(const CKString& name, bool value) { return SetLongValue(name, value ? 1 : 0); }

bool RegistryKey::SetLongValue(const CKString& name, LONG value) {
    if (!m_key) return false;
    DWORD data = static_cast<DWORD>(value);
    return RegSetValueExW(m_key, name.GetString(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                          sizeof(data)) == ERROR_SUCCESS;
}

bool RegistryKey::SetStringValue(const CKString& name, const CKString& value) {
    if (!m_key) return false;
    // The size is in bytes and includes the terminator: "abc" takes (3 + 1) * 2 = 8.
    DWORD bytes = static_cast<DWORD>((value.GetLength() + 1) * sizeof(wchar_t));
    return RegSetValueExW(m_key, name.GetString(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()),
                          bytes) == ERROR_SUCCESS;
}

bool RegistryKey::DeleteValue(const CKString& name) {
    if (!m_key) return false;
    LSTATUS status = RegDeleteValueW(m_key, name.GetString());
    // A value that was not there counts as deleted.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}
