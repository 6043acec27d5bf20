#include "SpoolSettings.h"

#include "KorviaException.h"
#include "RegistryKey.h"

namespace {

bool ReadBoolean(const wchar_t* name, bool defaultValue) {
    RegistryKey key;
    if (!RegistryKey::OpenRegistryKey(key, HKEY_LOCAL_MACHINE, SpoolSettings::KeyPath(), KEY_READ))
        return defaultValue;
    return key.GetBooleanValue(name, defaultValue);
}

}  // namespace

const wchar_t* SpoolSettings::KeyPath() { return L"Software\\Korvia"; }

// The watcher asks after each wake-up, so switching this off takes effect at the next file-name
// change, job end or timeout.
bool SpoolSettings::ProcessRSDSpoolFiles() { return ReadBoolean(L"ProcessRSDSpoolFiles", true); }

DWORD SpoolSettings::DelayCheckingRVDJobStatus() {
    RegistryKey key;
    if (!RegistryKey::OpenRegistryKey(key, HKEY_LOCAL_MACHINE, KeyPath(), KEY_READ)) return 0;
    return static_cast<DWORD>(key.GetLongValue(L"DelayCheckingRVDJobStatus", 0));
}

bool SpoolSettings::ShowMessageForRVDInsteadOfPrinting() {
    return ReadBoolean(L"ShowMessageForRVDInsteadOfPrinting", false);
}

DWORD SpoolSettings::SpoolDataWaitMs(DWORD defaultMs) {
    constexpr LONG kMaxSeconds = 0x7FFFFFFF / 1000;
    RegistryKey key;
    if (!RegistryKey::OpenRegistryKey(key, HKEY_LOCAL_MACHINE, KeyPath(), KEY_READ)) return defaultMs;
    LONG seconds = key.GetLongValue(L"RSDSpoolDataWaitSeconds", -1);
    if (seconds < 0) return defaultMs;
    if (seconds < 1) seconds = 1;
    if (seconds > kMaxSeconds) seconds = kMaxSeconds;
    return static_cast<DWORD>(seconds) * 1000;
}

bool SpoolSettings::DoNotDeleteRSDSpoolFiles() { return ReadBoolean(L"DoNotDeleteRSDSpoolFiles", false); }

bool SpoolSettings::DoNotClearRSDSpoolDirectory() {
    try {
        RegistryKey key;
        if (!RegistryKey::CreateRegistryKey(key, HKEY_LOCAL_MACHINE, KeyPath(), KEY_READ)) return false;
        return key.GetBooleanValue(L"DoNotClearRSDSpoolDirectory", false);
    } catch (const KorviaException&) {
        // False lets the directory clean-up go ahead; an exception let out here would leave
        // SpoolService::Run before it stops the watch.
        return false;
    }
}
