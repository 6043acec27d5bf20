/*
 * Stores whole-number settings per printer in the registry under HKEY_LOCAL_MACHINE, with one key
 * for each printer and one value for each feature id. DeviceSettingsManager only holds the list
 * for its printer; the list opens the key anew on each read or write, so no handle or value is
 * cached between calls.
 */
#include "DeviceSettingsManager.h"

#include "Printer.h"
#include "RegistryKey.h"

AttributeBytesFeatureId::AttributeBytesFeatureId(DWORD id) : m_id(id) {}
DWORD AttributeBytesFeatureId::GetId() const { return m_id; }

namespace {

// The value name is the id in decimal, so feature 42 is stored under "42".
CKString ValueName(const AttributeBytesFeatureId& feature) {
    CKString name;
    name.Format(L"%lu", static_cast<unsigned long>(feature.GetId()));
    return name;
}

}  // namespace

AttributeBytesIndexedList::AttributeBytesIndexedList(const CKString& printerName) : m_printerName(printerName) {}
AttributeBytesIndexedList::~AttributeBytesIndexedList() = default;

// A backslash would split the name into nested keys. "\\server\queue" becomes ",,server,queue".
CKString AttributeBytesIndexedList::SettingsKeyPath(const CKString& printerName) {
    CKString name = printerName;
    name.Replace(L'\\', L',');  // a printer connection "\\server\queue" is one key name
    return CKString(L"Software\\Korvia\\DeviceSettings\\") + name;
}

LONG AttributeBytesIndexedList::GetIntegerValue(const AttributeBytesFeatureId& feature, bool* found) const {
    if (found) *found = false;
    if (m_printerName.IsBlank()) return 0;
    RegistryKey key;
    if (!RegistryKey::OpenRegistryKey(key, HKEY_LOCAL_MACHINE, SettingsKeyPath(m_printerName), KEY_READ)) return 0;
    // Two reads with different defaults tell a stored value from a missing one.
    LONG value = key.GetLongValue(ValueName(feature), 0);
    // A stored 0 reads as 0 both times and is present; a missing value reads as 0 and then 1. Any
    // other stored number needs no second read.
    bool present = value != 0 || key.GetLongValue(ValueName(feature), 1) == 0;
    if (found) *found = present;
    return present ? value : 0;
}

bool AttributeBytesIndexedList::SetIntegerValue(const AttributeBytesFeatureId& feature, LONG value) {
    // A blank name must not get through: an empty one would address the parent key shared by all
    // printers.
    if (m_printerName.IsBlank()) return false;
    RegistryKey key;
    return RegistryKey::CreateRegistryKey(key, HKEY_LOCAL_MACHINE, SettingsKeyPath(m_printerName),
                                          KEY_SET_VALUE | KEY_QUERY_VALUE) &&
           key.SetLongValue(ValueName(feature), value);
}

DeviceSettingsManager::DeviceSettingsManager(const Printer& printer) : m_list(printer.GetName()) {}
DeviceSettingsManager::DeviceSettingsManager(const CKString& printerName) : m_list(printerName) {}
DeviceSettingsManager::~DeviceSettingsManager() = default;
AttributeBytesIndexedList& DeviceSettingsManager::GetAttributeBytesIndexedListRef() { return m_list; }
