#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Sets values under HKEY_LOCAL_MACHINE\Software\Korvia (and its subkeys) for one test and puts
// back what was there before, so that test programs sharing the machine's registry stay apart.
// Tests that use it run under the CTest resource lock korvia_registry.
class RegistrySwitches {
public:
    RegistrySwitches();
    ~RegistrySwitches();
    RegistrySwitches(const RegistrySwitches&) = delete;
    RegistrySwitches& operator=(const RegistrySwitches&) = delete;

    // subKey is below Software\Korvia; empty for the key itself.
    void SetDword(const std::wstring& name, DWORD value, const std::wstring& subKey = L"");
    void SetString(const std::wstring& name, const std::wstring& value, const std::wstring& subKey = L"");
    void Delete(const std::wstring& name, const std::wstring& subKey = L"");
    // Puts back every value touched so far.
    void RestoreAll();

private:
    struct Saved {
        std::wstring subKey;
        std::wstring name;
        bool existed;
        DWORD type;
        std::vector<BYTE> data;
    };
    void Remember(const std::wstring& subKey, const std::wstring& name);
    static std::wstring KeyPath(const std::wstring& subKey);

    std::vector<Saved> m_saved;
};

// The service's switches by name.
namespace SpoolSwitch {
constexpr wchar_t kProcessFiles[] = L"ProcessRSDSpoolFiles";
constexpr wchar_t kDelayCheckingStatus[] = L"DelayCheckingRVDJobStatus";
constexpr wchar_t kShowMessage[] = L"ShowMessageForRVDInsteadOfPrinting";
constexpr wchar_t kDoNotDelete[] = L"DoNotDeleteRSDSpoolFiles";
constexpr wchar_t kDoNotClear[] = L"DoNotClearRSDSpoolDirectory";
constexpr wchar_t kDataWaitSeconds[] = L"RSDSpoolDataWaitSeconds";
}  // namespace SpoolSwitch
