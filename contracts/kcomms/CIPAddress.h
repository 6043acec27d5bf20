#pragma once
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include "CKString.h"
#include "KcommsApi.h"

// The socket address of a device. The text is an IPv4 literal, an IPv6 literal (with or without
// square brackets, with an optional "%zone") or a host name, which is resolved at construction.
class KCOMMS_API CIPAddress {
public:
    // preferIPv6 picks the first IPv6 address of a host name when it has one, else the first
    // IPv4 address (the default picks IPv4 first).
    CIPAddress(CKString address, bool preferIPv6);
    CIPAddress(const CIPAddress& other);
    CIPAddress& operator=(const CIPAddress& other);
    ~CIPAddress();

    bool IsValid() const;  // the text gave an address
    void SetPortW(USHORT port);
    USHORT GetPort() const;
    int GetAddresFamily() const;     // AF_INET or AF_INET6; AF_UNSPEC when not valid
    int GetSizeOfSockAddr() const;   // 0 when not valid
    const sockaddr* GetSockAddr() const;
    CKString ToString() const;       // "1.2.3.4" or "::1"

private:
    sockaddr_storage m_address;
    int m_length;
};
