// Spool delivery benchmark, run on demand (not part of the test suite), three rounds in turns:
//   1. a plain copy of a 256 MiB file into a loopback sink by plaincopy.exe, as the yardstick;
//   2. kspool.exe delivering the same file as one raw TCP/IP job to a sink that reads as fast as
//      it can: throughput, the service's CPU seconds per 100 MiB, and the time from the ticket's
//      creation to the first byte at the printer;
//   3. the service's CPU use while a printer accepts nothing for 10 seconds.
// Both senders run under the same Wine, so both pay the same platform cost.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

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

// The plain copy of the file into a sink at address.
Delivery PlainCopy(const std::wstring& file, const char* address) {
    Delivery result;
    PrinterOptions sink;
    sink.keepBytes = false;
    PrinterSimulator printer(address, sink);
    printer.WaitUntilListening(5000);
    std::wstring wideAddress(address, address + strlen(address));
    HANDLE copy = Launch(SiblingPath(L"plaincopy.exe"), L"plaincopy \"" + file + L"\" " + wideAddress);
    if (!copy || !printer.WaitForJobs(1, 120000)) return result;
    WaitForSingleObject(copy, INFINITE);
    result.seconds = PrinterSimulator::Seconds(printer.FirstByteAt(), printer.LastByteAt());
    result.rate = MiBPerSecond(printer.ReceivedCount(), result.seconds);
    CloseHandle(copy);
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

    // 1. and 2., in turns, so that both see the same load on the machine.
    std::printf("256 MiB, first byte to last byte at the sink:\n");
    double bestPlain = 0, bestService = 0, ratioSum = 0;
    for (int round = 1; round <= kRounds; ++round) {
        Delivery plain = PlainCopy(dataFile, "127.0.44.90");
        Delivery job = ServiceJob(kspool, serviceLine, spool, dataFile, L"BENCH" + std::to_wstring(round),
                                  "127.0.44.91");
        if (plain.rate <= 0 || job.rate <= 0) {
            std::printf("round %d failed\n", round);
            return 1;
        }
        double perHundred = 100.0 / (kJobBytes / 1048576.0);
        std::printf(
            "round %d: plain copy %4.0f MiB/s | kspool %4.0f MiB/s = %3.0f %%, cpu %.2f s per "
            "100 MiB"
            " (Linux: %.2f s), first byte %.1f ms after the ticket\n",
            round, plain.rate, job.rate, 100.0 * job.rate / plain.rate, job.cpu * perHundred,
            job.linuxCpu * perHundred, job.firstByteMs);
        bestPlain = std::max(bestPlain, plain.rate);
        bestService = std::max(bestService, job.rate);
        ratioSum += job.rate / plain.rate;
    }
    std::printf(
        "best: plain copy %.0f MiB/s, kspool %.0f MiB/s = %.0f %%; mean of the rounds' ratios %.0f %%\n",
        bestPlain, bestService, 100.0 * bestService / bestPlain, 100.0 * ratioSum / kRounds);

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
