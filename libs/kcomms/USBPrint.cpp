/*
 * Turns a printer port name such as USB001 into the path of a device interface. ConnectToPort
 * looks through the USB printers present first and then in a machine-wide registry map. Either
 * search leaves its result in m_interfaceName, which GetInterfaceName hands out. The device itself
 * is not opened here.
 */
#include "USBPrint.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on

#include <vector>

#include "RegistryKey.h"

namespace {

// The device interface class of USB printers.
const GUID kUsbPrintInterface = {
    0x28d78fad, 0x5a12, 0x11d1, {0xae, 0x5b, 0x00, 0x00, 0xf8, 0x03, 0xa8, 0xc2}};

// Owns the set and destroys it on every return path. Copying is barred because two owners would
// destroy the same set twice.
class DeviceInfoSet {
public:
    explicit DeviceInfoSet(HDEVINFO set) : m_set(set) {}
    ~DeviceInfoSet() {
        if (m_set != INVALID_HANDLE_VALUE) SetupDiDestroyDeviceInfoList(m_set);
    }
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;
    HDEVINFO get() const { return m_set; }
    explicit operator bool() const { return m_set != INVALID_HANDLE_VALUE; }

private:
    HDEVINFO m_set;
};

// The port name the USB port monitor gives an interface: its base name and its number.
CKString PortNameOf(HKEY parameters) {
    DWORD number = 0, type = 0, size = sizeof(number);
    if (RegQueryValueExW(parameters, L"Port Number", nullptr, &type, reinterpret_cast<BYTE*>(&number),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return CKString();
    CKString base = L"USB";
    wchar_t text[64] = {};
    // Registry strings may lack a terminator; the zeroed last unit supplies it. A value too long
    // for the buffer fails the query, and the base stays USB.
    DWORD textSize = sizeof(text) - sizeof(wchar_t);  // room for the terminator
    if (RegQueryValueExW(parameters, L"Base Name", nullptr, &type, reinterpret_cast<BYTE*>(text),
                         &textSize) == ERROR_SUCCESS &&
        type == REG_SZ && text[0] != L'\0')
        base = text;
    CKString name;
    // Pads to at least three digits: USB and 1 give USB001, while 1234 gives USB1234.
    name.Format(L"%s%03u", base.GetString(), number);
    return name;
}

}  // namespace

USBPrint::USBPrint() = default;
USBPrint::~USBPrint() = default;

const wchar_t* USBPrint::PortMapKeyPath() { return L"Software\\Korvia\\USBPrintPorts"; }

bool USBPrint::ConnectToPort(CKString portName) {
    // Cleared first, so that a failed call does not leave the path of an earlier port.
    m_interfaceName.Empty();
    portName.Trim();
    if (portName.IsEmpty()) return false;
    return FindDeviceInterface(portName) || FindMappedPort(portName);
}

CKString USBPrint::GetInterfaceName() const { return m_interfaceName; }

bool USBPrint::FindDeviceInterface(const CKString& portName) {
    DeviceInfoSet devices(
        SetupDiGetClassDevsW(&kUsbPrintInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!devices) return false;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    // The enumeration rejects a structure whose cbSize is not set.
    interfaceData.cbSize = sizeof(interfaceData);
    for (DWORD index = 0;
         SetupDiEnumDeviceInterfaces(devices.get(), nullptr, &kUsbPrintInterface, index, &interfaceData);
         ++index) {
        HKEY parameters = SetupDiOpenDeviceInterfaceRegKey(devices.get(), &interfaceData, 0, KEY_READ);
        // An interface whose key cannot be opened is skipped, as a later one may still match.
        if (parameters == INVALID_HANDLE_VALUE || !parameters) continue;
        CKString name = PortNameOf(parameters);
        RegCloseKey(parameters);
        if (name.IsEmpty() || name.CompareNoCase(portName) != 0) continue;

        DWORD needed = 0;
        // This call is expected to fail; it only reports the size in needed, which stays 0 if it
        // cannot.
        SetupDiGetDeviceInterfaceDetailW(devices.get(), &interfaceData, nullptr, 0, &needed, nullptr);
        if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        std::vector<BYTE> storage(needed);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        // The size of the fixed structure, not of the whole buffer; the call fails with any other
        // value.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(devices.get(), &interfaceData, detail, needed, nullptr,
                                              nullptr))
            continue;
        m_interfaceName = detail->DevicePath;
        return true;
    }
    return false;
}

// The map's value names are port names and its data are interface paths. A missing value reads as
// empty and counts as not found.
bool USBPrint::FindMappedPort(const CKString& portName) {
    RegistryKey map;
    if (!RegistryKey::OpenRegistryKey(map, HKEY_LOCAL_MACHINE, PortMapKeyPath(), KEY_READ)) return false;
    CKString path = map.GetStringValue(portName, L"");
    path.Trim();
    if (path.IsEmpty()) return false;
    m_interfaceName = path;
    return true;
}
