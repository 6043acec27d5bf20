#pragma once
#include <windows.h>
#include "CKString.h"
#include "KutilApi.h"

class Printer;

// The id of one integer device setting.
class KUTIL_API AttributeBytesFeatureId {
public:
    explicit AttributeBytesFeatureId(DWORD id);
    DWORD GetId() const;
private:
    DWORD m_id;
};

// The integer device settings of one printer. They live in the registry under
// HKEY_LOCAL_MACHINE\Software\Korvia\DeviceSettings\<printer>, one REG_DWORD per feature id
// (value name: the id in decimal); "\" in a printer name becomes ",".
class KUTIL_API AttributeBytesIndexedList {
public:
    explicit AttributeBytesIndexedList(const CKString& printerName);
    ~AttributeBytesIndexedList();
    // The value, or 0 when the printer has none; found (when given) tells which.
    LONG GetIntegerValue(const AttributeBytesFeatureId& feature, bool* found) const;
    bool SetIntegerValue(const AttributeBytesFeatureId& feature, LONG value);  // needs write access
    static CKString SettingsKeyPath(const CKString& printerName);
private:
    CKString m_printerName;
};

class KUTIL_API DeviceSettingsManager {
public:
    explicit DeviceSettingsManager(const Printer& printer);
    explicit DeviceSettingsManager(const CKString& printerName);
    ~DeviceSettingsManager();
    AttributeBytesIndexedList& GetAttributeBytesIndexedListRef();
private:
    AttributeBytesIndexedList m_list;
};
