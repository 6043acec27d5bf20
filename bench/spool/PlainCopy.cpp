// The yardstick for the spool benchmark: the plainest way to put a file into a printer's socket.
// Blocking Winsock, reads and sends of one chunk size, half-close, wait for the printer's close.
//   plaincopy <file> <IPv4 address> [<chunk bytes> <socket buffer bytes>]
// Without the last two: 64 KiB chunks and the system's socket buffers. A buffer size of 0 keeps the
// system's; any other sets SO_SNDBUF and SO_RCVBUF to it, as the spool service does.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

double Seconds(const FILETIME& t) {
    return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}

std::string ReadSmallFile(const std::wstring& path) {
    std::string text;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return text;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
    fclose(file);
    return text;
}

// This process's CPU seconds as Linux counts them (all of Wine's work in it), found among Linux's
// processes by its arguments (Wine shows the Windows ones); -1 when not found (not under Wine).
double LinuxCpuSeconds(int argc, wchar_t** argv) {
    std::string expected;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        expected += std::string(arg.begin(), arg.end()) + '\0';
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return -1;
    double seconds = -1;
    do {
        if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9') continue;
        std::wstring dir = std::wstring(L"Z:\\proc\\") + found.cFileName;
        std::string cmdline = ReadSmallFile(dir + L"\\cmdline");
        size_t first = cmdline.find('\0');
        if (first == std::string::npos || cmdline.substr(0, first).find("plaincopy") == std::string::npos ||
            cmdline.compare(first + 1, expected.size(), expected) != 0)
            continue;
        std::string stat = ReadSmallFile(dir + L"\\stat");
        size_t at = stat.rfind(')');
        unsigned long long utime = 0, stime = 0;
        if (at != std::string::npos &&
            sscanf(stat.c_str() + at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                   &stime) == 2) {
            seconds = static_cast<double>(utime + stime) / 100.0;  // USER_HZ
            break;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return seconds;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 && argc != 5) return 2;
    int chunk = argc == 5 ? _wtoi(argv[3]) : 64 * 1024;
    int buffers = argc == 5 ? _wtoi(argv[4]) : 0;
    if (chunk <= 0 || buffers < 0) return 2;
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
    if (buffers > 0 &&
        (setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&buffers), sizeof(buffers)) != 0 ||
         setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffers), sizeof(buffers)) != 0))
        return 8;
    std::vector<char> buffer(static_cast<size_t>(chunk));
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
    // For the benchmark: the CPU seconds of the whole copy, as Windows and as Linux count them.
    FILETIME created, exited, kernel, user;
    double cpu = GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)
                     ? Seconds(kernel) + Seconds(user)
                     : -1;
    std::printf("cpu %.3f %.3f\n", cpu, LinuxCpuSeconds(argc, argv));
    return 0;
}
