#pragma once
#include <windows.h>

#include "CKString.h"
#include "KcommsInline.h"
#include "USBUtilities.h"

// A USB printer port by its port name ("USB001").
//
// ConnectToPort looks the name up among the system's device interfaces of USB printers: the port
// name is the interface's "Base Name" (default "USB") followed by its "Port Number" in three digits,
// as the USB port monitor names them. A port that no attached printer provides is then looked up in
//   HKEY_LOCAL_MACHINE\Software\Korvia\USBPrintPorts
// whose values map a port name to a path that opens for writing (a file or a named pipe). Only
// administrators can write below HKEY_LOCAL_MACHINE\Software, so no other user can redirect a port.
class KCOMMS_API USBPrint : public USBUtilities {
public:
    USBPrint();
    ~USBPrint() override;
    KCOMMS_INLINE USBPrint(const USBPrint& other)
        : USBUtilities(other), m_interfaceName(other.m_interfaceName) {}
    KCOMMS_INLINE USBPrint& operator=(const USBPrint& other) {
        USBUtilities::operator=(other);
        m_interfaceName = other.m_interfaceName;
        return *this;
    }

    // True when the port was found; its interface name is then kept.
    bool ConnectToPort(CKString portName);
    // The device path of the port found last; it opens for writing and takes the print data.
    CKString GetInterfaceName() const;

    static const wchar_t* PortMapKeyPath();  // below HKEY_LOCAL_MACHINE

private:
    bool FindDeviceInterface(const CKString& portName);
    bool FindMappedPort(const CKString& portName);

    CKString m_interfaceName;
};
