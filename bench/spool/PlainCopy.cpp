// The yardstick for the spool benchmark: the plainest way to put a file into a printer's socket.
// Blocking Winsock, 64 KiB reads and sends, half-close, wait for the printer's close.
//   plaincopy <file> <IPv4 address>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return 2;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 3;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 4;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9100);
    if (InetPtonW(AF_INET, argv[2], &address.sin_addr) != 1) return 5;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 6;
    std::vector<char> buffer(64 * 1024);
    DWORD got = 0;
    while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        for (DWORD sent = 0; sent < got;) {
            int n = send(s, buffer.data() + sent, static_cast<int>(got - sent), 0);
            if (n <= 0) return 7;
            sent += static_cast<DWORD>(n);
        }
    }
    shutdown(s, SD_SEND);
    while (recv(s, buffer.data(), static_cast<int>(buffer.size()), 0) > 0) {
    }
    closesocket(s);
    CloseHandle(file);
    WSACleanup();
    return 0;
}
