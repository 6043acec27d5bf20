// Spool delivery benchmark, run on demand (not part of the test suite), three rounds in turns:
//   1. plaincopy.exe, a plain blocking sender with the service's own socket buffer sizes
//      (SO_SNDBUF/SO_RCVBUF 16384) and chunk size (16 KiB), putting a 256 MiB file into a loopback
//      sink, as the yardstick;
//   2. kspool.exe delivering the same file as one raw TCP/IP job to a sink that reads as fast as
//      it can: throughput, the ratio to the yardstick of the same round, CPU seconds per 100 MiB of
//      both senders, and the time from the ticket's creation to the first byte at the printer;
//   3. for scale, the plain sender with 64 KiB sends and the system's socket buffers.
// Then the service's CPU use while a printer accepts nothing for 10 seconds.
// All senders run under the same Wine, so all pay the same platform cost. Rates run from the first
// byte to the last byte at the sink: the service's end-of-data pause is not counted.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/PrinterSimulator.h"
#include "support/RegistrySwitches.h"
#include "support/SpoolTestHelpers.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"

namespace {

constexpr size_t kJobBytes = 256u << 20;
constexpr size_t kStallJobBytes = 32u << 20;
constexpr DWORD kStallSeconds = 10;
constexpr int kRounds = 3;
// The service's own socket buffer sizes and chunk size, for the yardstick.
constexpr int kServiceChunk = 16384;
constexpr int kServiceBuffers = 16384;
constexpr wchar_t kReadyEventName[] = L"30B4574E-D16B-43f4-8EFD-437F5A70925A";

std::wstring SiblingPath(const wchar_t* relative) {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    path = path.substr(0, path.find_last_of(L'\\') + 1) + relative;
    wchar_t full[MAX_PATH];
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

HANDLE Launch(const std::wstring& exe, std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

double CpuSeconds(HANDLE process) {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The CPU seconds that Linux counts for the Wine process whose command line is commandLine: all of
// its threads, also those that have ended, and Wine's own work inside the process. -1 when not
// found (not running under Wine).
double LinuxCpuSeconds(const std::string& commandLine) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &found);
    if (search == INVALID_HANDLE_VALUE) return -1;
    double seconds = -1;
    do {
        if (found.cFileName[0] < L'0' || found.cFileName[0] > L'9') continue;
        std::wstring dir = std::wstring(L"Z:\\proc\\") + found.cFileName;
        std::string cmdline = ReadWholeFile(dir + L"\\cmdline");
        if (cmdline.compare(0, commandLine.size(), commandLine) != 0 ||
            (cmdline.size() > commandLine.size() && cmdline[commandLine.size()] != '\0'))
            continue;
        std::string stat = ReadWholeFile(dir + L"\\stat");
        size_t at = stat.rfind(')');
        if (at == std::string::npos) continue;
        // After the command name: state is field 3; utime and stime are fields 14 and 15.
        unsigned long long utime = 0, stime = 0;
        if (std::sscanf(stat.c_str() + at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
                        &utime, &stime) == 2)
            seconds = static_cast<double>(utime + stime) / 100.0;  // USER_HZ
        break;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return seconds;
}

bool WriteBigFile(const std::wstring& path, size_t size) {
    std::string chunk = TestPattern(1 << 20, 11);
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (size_t at = 0; ok && at < size; at += chunk.size()) {
        DWORD written = 0;
        ok = WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) &&
             written == chunk.size();
    }
    CloseHandle(file);
    return ok;
}

double MiBPerSecond(size_t bytes, double seconds) { return seconds > 0 ? bytes / 1048576.0 / seconds : 0; }

struct Delivery {
    double seconds = 0;      // first byte to last byte at the printer
    double rate = 0;         // MiB/s over that time
    double cpu = -1;         // the sender's CPU seconds (Windows thread times)
    double linuxCpu = -1;    // the same from Linux's process times, where there are any
    double firstByteMs = 0;  // from the ticket's creation
};

// Starts a program with its standard output on a pipe; the pipe's reading end in output.
HANDLE LaunchWithOutput(const std::wstring& exe, std::wstring commandLine, HANDLE& output) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE write = nullptr;
    output = nullptr;
    if (!CreatePipe(&output, &write, &inherit, 0)) return nullptr;
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info{};
    BOOL started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &info);
    CloseHandle(write);
    if (!started) {
        CloseHandle(output);
        output = nullptr;
        return nullptr;
    }
    CloseHandle(info.hThread);
    return info.hProcess;
}

std::string ReadAllOutput(HANDLE pipe) {
    std::string text;
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
}

// The plain copy of the file into a sink at address, with chunk bytes per send and the given socket
// buffer sizes (0: the system's). plaincopy reports its own CPU seconds as it ends.
Delivery PlainCopy(const std::wstring& file, const char* address, int chunk, int buffers) {
    Delivery result;
    PrinterOptions sink;
    sink.keepBytes = false;
    PrinterSimulator printer(address, sink);
    printer.WaitUntilListening(5000);
    std::wstring wideAddress(address, address + strlen(address));
    HANDLE output = nullptr;
    HANDLE copy = LaunchWithOutput(SiblingPath(L"plaincopy.exe"),
                                   L"plaincopy \"" + file + L"\" " + wideAddress + L" " + std::to_wstring(chunk) +
                                       L" " + std::to_wstring(buffers),
                                   output);
    if (!copy) return result;
    std::string report = ReadAllOutput(output);
    CloseHandle(output);
    WaitForSingleObject(copy, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(copy, &status);
    CloseHandle(copy);
    if (status != 0 || !printer.WaitForJobs(1, 120000)) return result;
    std::sscanf(report.c_str(), "cpu %lf %lf", &result.cpu, &result.linuxCpu);
    result.seconds = PrinterSimulator::Seconds(printer.FirstByteAt(), printer.LastByteAt());
    result.rate = MiBPerSecond(printer.ReceivedCount(), result.seconds);
    return result;
}

// One job through the running service: the data is in place (a link to the file) before the ticket.
Delivery ServiceJob(HANDLE kspool, const std::string& serviceLine, const std::wstring& spool,
                    const std::wstring& file, const std::wstring& name, const char* address) {
    Delivery result;
    PrinterOptions sink;
    sink.keepBytes = false;
    PrinterSimulator printer(address, sink);
    printer.WaitUntilListening(5000);
    if (!CreateHardLinkW((spool + L"\\" + name + L".PRN").c_str(), file.c_str(), nullptr)) return result;
    TicketSpec spec;
    spec.transportKind = 1;
    spec.destination.assign(address, address + strlen(address));
    double cpuBefore = CpuSeconds(kspool);
    double linuxBefore = LinuxCpuSeconds(serviceLine);
    LONGLONG ticketAt = PrinterSimulator::Now();
    WriteTicket(spool + L"\\" + name + L".TKT", spec);
    // Measured while the job thread still lives (in its end-of-file pause): Wine counts the CPU
    // time of a process's live threads only.
    if (!WaitUntil([&] { return printer.ReceivedCount() >= kJobBytes; }, 300000, 5)) return result;
    result.cpu = CpuSeconds(kspool) - cpuBefore;
    if (linuxBefore >= 0) result.linuxCpu = LinuxCpuSeconds(serviceLine) - linuxBefore;
    printer.WaitForJobs(1, 300000);
    result.seconds = PrinterSimulator::Seconds(printer.FirstByteAt(), printer.LastByteAt());
    result.rate = MiBPerSecond(printer.ReceivedCount(), result.seconds);
    result.firstByteMs = 1000.0 * PrinterSimulator::Seconds(ticketAt, printer.FirstByteAt());
    return result;
}

}  // namespace

int wmain() {
    TempDirectory work(L"kspool-bench");
    std::wstring spool = work.Path() + L"\\spool";
    CreateDirectoryW(spool.c_str(), nullptr);
    std::wstring dataFile = work.File(L"job.bin");
    if (!WriteBigFile(dataFile, kJobBytes)) {
        std::printf("cannot write the job data\n");
        return 1;
    }

    RegistrySwitches registry;
    for (const wchar_t* name :
         {SpoolSwitch::kProcessFiles, SpoolSwitch::kDelayCheckingStatus, SpoolSwitch::kShowMessage,
          SpoolSwitch::kDoNotDelete, SpoolSwitch::kDoNotClear})
        registry.Delete(name);
    HANDLE kspool = Launch(SiblingPath(L"..\\out\\kspool.exe"), spool);
    HANDLE ready = nullptr;
    WaitUntil([&] { return (ready = OpenEventW(SYNCHRONIZE, FALSE, kReadyEventName)) != nullptr; }, 10000, 5);
    if (!kspool || !ready || WaitForSingleObject(ready, 10000) != WAIT_OBJECT_0) {
        std::printf("kspool did not start\n");
        return 1;
    }
    CloseHandle(ready);
    std::string serviceLine(spool.begin(), spool.end());  // the command line: the directory alone

    // 1., 2. and 3., in turns, so that all see the same load on the machine.
    double perHundred = 100.0 / (kJobBytes / 1048576.0);
    auto cpuText = [&](double seconds) {
        char text[32];
        if (seconds < 0)
            std::snprintf(text, sizeof(text), "   n/a");
        else
            std::snprintf(text, sizeof(text), "%6.2f", seconds * perHundred);
        return std::string(text);
    };
    std::printf("256 MiB per sender, first byte to last byte at the sink; CPU seconds per 100 MiB as Windows\n"
                "counts them (and as Linux counts the whole Wine process)\n\n");
    std::printf("round | plain sender, 16 KiB, 16 KiB buffers |  kspool                     | ratio | plain, 64 KiB, system buffers\n");
    std::vector<double> ratios;
    double plainSum = 0, serviceSum = 0, plainCpuSum = 0, serviceCpuSum = 0, plainLinuxSum = 0, serviceLinuxSum = 0;
    for (int round = 1; round <= kRounds; ++round) {
        Delivery plain = PlainCopy(dataFile, "127.0.44.90", kServiceChunk, kServiceBuffers);
        Delivery job = ServiceJob(kspool, serviceLine, spool, dataFile, L"BENCH" + std::to_wstring(round),
                                  "127.0.44.91");
        Delivery wide = PlainCopy(dataFile, "127.0.44.93", 64 * 1024, 0);
        if (plain.rate <= 0 || job.rate <= 0) {
            std::printf("round %d failed\n", round);
            return 1;
        }
        double ratio = job.rate / plain.rate;
        ratios.push_back(ratio);
        plainSum += plain.rate;
        serviceSum += job.rate;
        plainCpuSum += plain.cpu;
        serviceCpuSum += job.cpu;
        plainLinuxSum += plain.linuxCpu;
        serviceLinuxSum += job.linuxCpu;
        std::printf("%5d | %4.0f MiB/s, cpu %s (Linux %s) | %4.0f MiB/s, cpu %s (Linux %s) | %5.2f | %4.0f MiB/s"
                    "   (first byte %.1f ms after the ticket)\n",
                    round, plain.rate, cpuText(plain.cpu).c_str(), cpuText(plain.linuxCpu).c_str(), job.rate,
                    cpuText(job.cpu).c_str(), cpuText(job.linuxCpu).c_str(), ratio, wide.rate, job.firstByteMs);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("mean  | %4.0f MiB/s, cpu %s (Linux %s) | %4.0f MiB/s, cpu %s (Linux %s) | %5.2f (median %.2f,"
                " lowest %.2f)\n",
                plainSum / kRounds, cpuText(plainCpuSum / kRounds).c_str(), cpuText(plainLinuxSum / kRounds).c_str(),
                serviceSum / kRounds, cpuText(serviceCpuSum / kRounds).c_str(),
                cpuText(serviceLinuxSum / kRounds).c_str(), serviceSum / plainSum, ratios[ratios.size() / 2],
                ratios.front());

    // 3. A printer that takes nothing for 10 seconds.
    {
        WriteBigFile(spool + L"\\STALL.PRN", kStallJobBytes);
        PrinterOptions stalled;
        stalled.keepBytes = false;
        stalled.behaviour = PrinterBehaviour::StopsReading;
        stalled.receiveBufferBytes = 4096;
        PrinterSimulator printer("127.0.44.92", stalled);
        printer.WaitUntilListening(5000);
        TicketSpec spec;
        spec.transportKind = 1;
        spec.destination = L"127.0.44.92";
        WriteTicket(spool + L"\\STALL.TKT", spec);
        WaitUntil([&] { return printer.Connections() > 0; }, 10000);
        Sleep(1000);  // socket buffers full
        double cpuBefore = CpuSeconds(kspool);
        double linuxBefore = LinuxCpuSeconds(serviceLine);
        Sleep(kStallSeconds * 1000);
        double cpu = CpuSeconds(kspool) - cpuBefore;
        double linuxCpu = LinuxCpuSeconds(serviceLine) - linuxBefore;
        std::printf("stalled printer: %.3f s cpu in %lu s = %.2f %% of a core (Linux: %.3f s = %.2f %%)\n",
                    cpu, kStallSeconds, 100.0 * cpu / kStallSeconds, linuxCpu,
                    100.0 * linuxCpu / kStallSeconds);
        printer.ResumeReading();
        printer.WaitForJobs(1, 60000);
        std::printf("stalled job: %llu of %llu bytes arrived once the printer read again\n",
                    static_cast<unsigned long long>(printer.ReceivedCount()),
                    static_cast<unsigned long long>(kStallJobBytes));
    }

    registry.SetDword(SpoolSwitch::kProcessFiles, 0);
    WriteWholeFile(spool + L"\\wake.txt", "end");
    WaitForSingleObject(kspool, 15000);
    CloseHandle(kspool);
    return 0;
}
