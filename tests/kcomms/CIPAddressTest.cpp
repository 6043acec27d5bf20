/*
 * Checks CIPAddress on address literals and host names, on its port handling and in a real
 * loopback connection. A table drives the parsing checks, comparing family, validity, text form
 * and socket address length for each input. The last test needs Winsock started first and hands
 * the address straight to connect.
 */
#include <gtest/gtest.h>

#include "CIPAddress.h"
#include "UniqueHandle.h"

namespace {

struct AddressCase {
    const wchar_t* text;
    int family;  // AF_UNSPEC: refused
    const wchar_t* canonical;
};

// Accepted inputs may have surrounding spaces or paired brackets, which the canonical text drops.
// An unclosed bracket or an empty scope after % is refused.
const AddressCase kCases[] = {
    {L"127.0.9.1", AF_INET, L"127.0.9.1"},
    {L" 10.1.2.3 ", AF_INET, L"10.1.2.3"},
    {L"::1", AF_INET6, L"::1"},
    {L"[::1]", AF_INET6, L"::1"},
    {L"fe80::1%3", AF_INET6, L"fe80::1"},
    {L"2001:db8::42", AF_INET6, L"2001:db8::42"},
    {L"localhost", AF_INET, L"127.0.0.1"},
    {L"", AF_UNSPEC, L""},
    {L"   ", AF_UNSPEC, L""},
    {L"999.1.1.1.invalid", AF_UNSPEC, L""},
    {L"[::1", AF_UNSPEC, L""},
    {L"fe80::1%", AF_UNSPEC, L""},
};

}  // namespace

TEST(CIPAddress, LiteralsAndHostNames) {
    for (const AddressCase& c : kCases) {
        CIPAddress address(c.text, false);
        EXPECT_EQ(address.GetAddresFamily(), c.family) << c.text;
        EXPECT_EQ(address.IsValid(), c.family != AF_UNSPEC) << c.text;
        EXPECT_EQ(address.ToString(), c.canonical) << c.text;
        // The length must fit the family, since connect takes it along with the address; a refused
        // address gives 0.
        int expectedLength = c.family == AF_INET ? sizeof(sockaddr_in) : c.family == AF_INET6 ? sizeof(sockaddr_in6) : 0;
        EXPECT_EQ(address.GetSizeOfSockAddr(), expectedLength) << c.text;
    }
    // The canonical text leaves out the scope, so this checks that %3 still reaches the socket
    // address.
    EXPECT_EQ(reinterpret_cast<const sockaddr_in6*>(CIPAddress(L"fe80::1%3", false).GetSockAddr())->sin6_scope_id, 3u);
}

TEST(CIPAddress, PortIsSetInTheSocketAddress) {
    CIPAddress ipv4(L"127.0.9.1", false);
    ipv4.SetPortW(9100);
    // The socket address holds the port in network byte order: 9100 is 0x238C, stored as bytes 23
    // 8C, which a little-endian machine would read as 35875 without ntohs.
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in*>(ipv4.GetSockAddr())->sin_port), 9100);
    CIPAddress ipv6(L"::1", false);
    ipv6.SetPortW(9100);
    EXPECT_EQ(ipv6.GetPort(), 9100);
    CIPAddress copy = ipv6;
    EXPECT_EQ(copy.GetPort(), 9100);
    CIPAddress invalid(L"", false);
    invalid.SetPortW(9100);  // harmless
    EXPECT_EQ(invalid.GetPort(), 0);
}

TEST(CIPAddress, ConnectsToADeviceAtThatAddress) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    {
        UniqueSocket listener(socket(AF_INET, SOCK_STREAM, 0));
        ASSERT_TRUE(listener);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(9100);
        // The listener's address is filled in without CIPAddress, so the connection tests the
        // class against an independent value.
        InetPtonW(AF_INET, L"127.0.9.2", &local.sin_addr);
        ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
        ASSERT_EQ(listen(listener.get(), 1), 0);

        CIPAddress device(L"127.0.9.2", false);
        device.SetPortW(9100);
        UniqueSocket client(socket(device.GetAddresFamily(), SOCK_STREAM, 0));
        ASSERT_TRUE(client);
        // The listen backlog completes the connection before accept is called, so one thread can
        // play both sides.
        EXPECT_EQ(connect(client.get(), device.GetSockAddr(), device.GetSizeOfSockAddr()), 0);
        UniqueSocket accepted(accept(listener.get(), nullptr, nullptr));
        EXPECT_TRUE(accepted);
    }
    // The inner block has ended by now, so the socket holders are destroyed while Winsock is still
    // up.
    WSACleanup();
}
