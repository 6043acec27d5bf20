/*
 * Turns a text into a socket address, either by reading it as an IPv4 or IPv6 literal or by
 * looking the name up. The constructor does all of this work; the other methods read or patch the
 * stored sockaddr_storage. A length of zero marks an address that could not be made, and the
 * family field decides which sockaddr layout the port and text methods use.
 */
#include "CIPAddress.h"

#include <cstring>

namespace {

// Winsock is started for the lookups of this object alone; callers may have started it as well.
class WinsockScope {
public:
    // m_data must stay declared before m_started: WSAStartup fills it while m_started is being
    // initialised, and a later initialiser would zero it again.
    WinsockScope() : m_started(WSAStartup(MAKEWORD(2, 2), &m_data) == 0) {}
    ~WinsockScope() {
        // Winsock counts startups per process, so only a successful one may be paired with a
        // cleanup.
        if (m_started) WSACleanup();
    }
    bool Started() const { return m_started; }

private:
    WSADATA m_data{};
    bool m_started;
};

// Writes address and length only on success, so a failed attempt leaves them ready for Resolve.
bool ParseLiteral(const CKString& text, sockaddr_storage& address, int& length) {
    sockaddr_in ipv4{};
    if (InetPtonW(AF_INET, text.GetString(), &ipv4.sin_addr) == 1) {
        ipv4.sin_family = AF_INET;
        std::memcpy(&address, &ipv4, sizeof(ipv4));
        length = sizeof(ipv4);
        return true;
    }
    CKString host = text;
    ULONG scope = 0;
    int percent = host.Find(L'%');
    // For "fe80::1%12" the zone is "12", which becomes scope 12, and the host shrinks to
    // "fe80::1".
    if (percent >= 0) {
        CKString zone = host.Mid(percent + 1);
        if (zone.IsEmpty()) return false;
        for (int i = 0; i < zone.GetLength(); ++i)
            if (zone.GetAt(i) < L'0' || zone.GetAt(i) > L'9') return false;  // a named zone is resolved below
        scope = wcstoul(zone.GetString(), nullptr, 10);
        host = host.Left(percent);
    }
    sockaddr_in6 ipv6{};
    if (InetPtonW(AF_INET6, host.GetString(), &ipv6.sin6_addr) == 1) {
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_scope_id = scope;
        std::memcpy(&address, &ipv6, sizeof(ipv6));
        length = sizeof(ipv6);
        return true;
    }
    return false;
}

// Prefers the wanted family but does not insist on it: with preferIPv6 set, a name that has only
// IPv4 addresses still resolves.
bool Resolve(const CKString& name, bool preferIPv6, sockaddr_storage& address, int& length) {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    if (GetAddrInfoW(name.GetString(), nullptr, &hints, &found) != 0 || !found) return false;
    const ADDRINFOW* chosen = nullptr;
    int wanted = preferIPv6 ? AF_INET6 : AF_INET;
    for (const ADDRINFOW* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6) continue;
        // Takes the first usable entry, then swaps it at most once for the first of the wanted
        // family, so the resolver's order is kept within a family.
        if (!chosen || (chosen->ai_family != wanted && entry->ai_family == wanted)) chosen = entry;
    }
    bool ok = chosen && chosen->ai_addrlen <= sizeof(address);
    if (ok) {
        std::memcpy(&address, chosen->ai_addr, chosen->ai_addrlen);
        length = static_cast<int>(chosen->ai_addrlen);
    }
    FreeAddrInfoW(found);
    return ok;
}

}  // namespace

CIPAddress::CIPAddress(CKString address, bool preferIPv6) : m_address{}, m_length(0) {
    address.Trim();
    // Brackets are URL notation, so "[::1]" is read as "::1".
    if (address.GetLength() >= 2 && address.GetAt(0) == L'[' && address.GetAt(address.GetLength() - 1) == L']')
        address = address.Mid(1, address.GetLength() - 2);
    if (address.IsEmpty()) return;
    WinsockScope winsock;
    if (!winsock.Started()) return;
    if (!ParseLiteral(address, m_address, m_length) && !Resolve(address, preferIPv6, m_address, m_length)) {
        m_address = {};
        m_length = 0;
    }
}

CIPAddress::CIPAddress(const CIPAddress& other) = default;
CIPAddress& CIPAddress::operator=(const CIPAddress& other) = default;
CIPAddress::~CIPAddress() = default;

bool CIPAddress::IsValid() const { return m_length > 0; }

// Does nothing on an address that was not made, whose family is zero. The port is stored in
// network byte order, as socket calls expect.
void CIPAddress::SetPortW(USHORT port) {
    if (m_address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&m_address)->sin_port = htons(port);
    else if (m_address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&m_address)->sin6_port = htons(port);
}

USHORT CIPAddress::GetPort() const {
    if (m_address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&m_address)->sin_port);
    if (m_address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&m_address)->sin6_port);
    return 0;
}

int CIPAddress::GetAddresFamily() const { return IsValid() ? m_address.ss_family : AF_UNSPEC; }
int CIPAddress::GetSizeOfSockAddr() const { return m_length; }
const sockaddr* CIPAddress::GetSockAddr() const { return reinterpret_cast<const sockaddr*>(&m_address); }

// Gives the address alone, without port or scope. The buffer is sized for the longer IPv6 form,
// and an address that was not made yields an empty text.
CKString CIPAddress::ToString() const {
    wchar_t text[INET6_ADDRSTRLEN] = {};
    if (m_address.ss_family == AF_INET)
        InetNtopW(AF_INET, &reinterpret_cast<const sockaddr_in*>(&m_address)->sin_addr, text, INET6_ADDRSTRLEN);
    else if (m_address.ss_family == AF_INET6)
        InetNtopW(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&m_address)->sin6_addr, text, INET6_ADDRSTRLEN);
    return CKString(text);
}
