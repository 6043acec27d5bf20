// A burst of jobs that a driver writes the moment the spool service of its printer starts, while
// the service of another printer already runs, delivered through the real kspool.exe to ten printer
// simulators. Every job is delivered once, whole, to its own printer. Deliveries run one at a time
// and each ends with the service's pause of a second at the end of the data, so this takes minutes.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/KspoolProcess.h"
#include "support/PrinterSimulator.h"
#include "support/RegistrySwitches.h"
#include "support/SpoolTestHelpers.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"

namespace {

constexpr int kPrinters = 10;
constexpr int kJobs = 200;

std::string PrinterAddress(int printer) { return "127.0.45." + std::to_string(printer + 1); }

// A job's data: its number first, then a pattern of its own.
std::string JobData(int job) {
    char header[16];
    std::snprintf(header, sizeof(header), "JOB%03d:", job);
    return header + TestPattern(3000 + 7 * static_cast<size_t>(job), static_cast<unsigned>(job + 1));
}

TEST(KspoolBurstTest, BurstWrittenRightAfterASecondInstanceStartsIsDeliveredOneToOne) {
    RegistrySwitches registry;
    for (const wchar_t* name :
         {SpoolSwitch::kProcessFiles, SpoolSwitch::kDelayCheckingStatus, SpoolSwitch::kShowMessage,
          SpoolSwitch::kDoNotDelete, SpoolSwitch::kDoNotClear})
        registry.Delete(name);

    std::vector<std::unique_ptr<PrinterSimulator>> printers;
    for (int p = 0; p < kPrinters; ++p) {
        printers.push_back(std::make_unique<PrinterSimulator>(PrinterAddress(p).c_str()));
        ASSERT_TRUE(printers.back()->WaitUntilListening(5000));
    }

    TempDirectory firstDir(L"kspool burst first");
    TempDirectory secondDir(L"kspool burst second");
    KspoolProcess first(firstDir.Path());
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitUntilServing(firstDir.Path(), 10000));

    // The second printer's driver starts its service, finds the ready event signalled (by the
    // first service) and writes its burst at once.
    KspoolProcess second(secondDir.Path());
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(WaitForReadyEvent(10000));
    for (int job = 0; job < kJobs; ++job) {
        TicketSpec spec;
        spec.transportKind = 1;
        std::string address = PrinterAddress(job % kPrinters);
        spec.destination.assign(address.begin(), address.end());
        std::wstring base = secondDir.File(L"BURST" + std::to_wstring(1000 + job));
        ASSERT_TRUE(WriteTicket(base + L".TKT", spec));
        ASSERT_TRUE(WriteWholeFile(base + L".PRN", JobData(job)));
    }

    const int jobsEach = kJobs / kPrinters;
    ULONGLONG started = GetTickCount64();
    for (auto& printer : printers) {
        DWORD left = static_cast<DWORD>(std::max<LONGLONG>(0, 480000 - static_cast<LONGLONG>(MsSince(started))));
        EXPECT_TRUE(printer->WaitForJobs(jobsEach, left));
    }
    Sleep(500);  // a job more than its share would show now

    // Each printer's stream is its jobs one after another, each whole and each once.
    std::map<int, int> deliveries;
    for (int p = 0; p < kPrinters; ++p) {
        EXPECT_EQ(jobsEach, printers[p]->Connections()) << PrinterAddress(p);
        std::string stream = printers[p]->Received();
        size_t at = 0;
        while (at < stream.size()) {
            int job = -1;
            if (stream.compare(at, 3, "JOB") != 0 || std::sscanf(stream.c_str() + at, "JOB%3d:", &job) != 1 ||
                job < 0 || job >= kJobs) {
                ADD_FAILURE() << PrinterAddress(p) << ": no job starts at byte " << at;
                break;
            }
            std::string expected = JobData(job);
            EXPECT_EQ(p, job % kPrinters) << "job " << job << " went to " << PrinterAddress(p);
            if (stream.compare(at, expected.size(), expected) != 0) {
                ADD_FAILURE() << PrinterAddress(p) << ": job " << job << " is not whole";
                break;
            }
            ++deliveries[job];
            at += expected.size();
        }
    }
    EXPECT_EQ(static_cast<size_t>(kJobs), deliveries.size());
    for (const auto& [job, count] : deliveries) EXPECT_EQ(1, count) << "job " << job;
    EXPECT_TRUE(WaitUntil([&] { return !AnyTicketLeft(secondDir.Path()); }, 5000));

    registry.SetDword(SpoolSwitch::kProcessFiles, 0);
    WriteWholeFile(firstDir.File(L"wake.txt"), "wake up");
    WriteWholeFile(secondDir.File(L"wake.txt"), "wake up");
    EXPECT_EQ(0, first.WaitExit(15000));
    EXPECT_EQ(0, second.WaitExit(15000));
}

}  // namespace
