// The real kspool.exe while a job stalls at its printer for longer than the service's idle minute:
// a job written for another printer after that minute is delivered all the same, whether the
// service clears its directory at the end or keeps it. Each case waits out the real minute, so
// each runs as a CTest entry of its own (the cases are picked by name).
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/KspoolProcess.h"
#include "support/PrinterSimulator.h"
#include "support/RegistrySwitches.h"
#include "support/SpoolTestHelpers.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"

namespace {

// The service's idle time (a minute) and a margin beyond it.
constexpr DWORD kBeyondTheIdleMinuteMs = 62000;

struct DrainCase {
    const char* name;
    bool doNotClear;
    const wchar_t* stalledAddress;
    const wchar_t* otherAddress;
};

void PrintTo(const DrainCase& c, std::ostream* os) { *os << c.name; }

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

TicketSpec RawJobTo(const wchar_t* address) {
    TicketSpec spec;
    spec.transportKind = 1;
    spec.destination = address;
    return spec;
}

class KspoolDrainTest : public ::testing::TestWithParam<DrainCase> {};

TEST_P(KspoolDrainTest, JobWrittenAfterTheIdleMinuteWhileAnotherStallsIsDelivered) {
    const DrainCase& c = GetParam();
    RegistrySwitches registry;
    for (const wchar_t* name :
         {SpoolSwitch::kProcessFiles, SpoolSwitch::kDelayCheckingStatus, SpoolSwitch::kShowMessage,
          SpoolSwitch::kDoNotDelete, SpoolSwitch::kDoNotClear})
        registry.Delete(name);
    if (c.doNotClear) registry.SetDword(SpoolSwitch::kDoNotClear, 1);

    PrinterOptions stopsReading;
    stopsReading.behaviour = PrinterBehaviour::StopsReading;
    PrinterSimulator stalled(Narrow(c.stalledAddress).c_str(), stopsReading);
    PrinterSimulator other(Narrow(c.otherAddress).c_str());
    ASSERT_TRUE(stalled.WaitUntilListening(5000));
    ASSERT_TRUE(other.WaitUntilListening(5000));

    TempDirectory dir(L"kspool drain");
    KspoolProcess kspool(dir.Path());
    ASSERT_TRUE(kspool.Started());
    ASSERT_TRUE(WaitForReadyEvent(10000));

    std::string first = TestPattern(200000, 21), second = TestPattern(150000, 22);
    ASSERT_TRUE(WriteTicket(dir.File(L"FIRST.TKT"), RawJobTo(c.stalledAddress)));
    ASSERT_TRUE(WriteWholeFile(dir.File(L"FIRST.PRN"), first));
    ASSERT_TRUE(WaitUntil([&] { return stalled.Connections() == 1; }, 10000));
    // The printer takes nothing for longer than the service's minute without a file-name change.
    Sleep(kBeyondTheIdleMinuteMs);
    EXPECT_TRUE(kspool.Running());
    ASSERT_TRUE(WriteTicket(dir.File(L"SECOND.TKT"), RawJobTo(c.otherAddress)));
    ASSERT_TRUE(WriteWholeFile(dir.File(L"SECOND.PRN"), second));
    Sleep(500);
    stalled.ResumeReading();

    ASSERT_TRUE(stalled.WaitForJobs(1, 15000));
    EXPECT_TRUE(stalled.Received() == first);
    ASSERT_TRUE(other.WaitForJobs(1, 15000));
    EXPECT_EQ(second.size(), other.Received().size());
    EXPECT_TRUE(other.Received() == second);
    EXPECT_TRUE(WaitUntil(
        [&] { return !PathExists(dir.File(L"SECOND.TKT")) && !PathExists(dir.File(L"SECOND.PRN")); }, 5000));

    // Switched off and woken: the service ends now instead of a minute after its last job.
    registry.SetDword(SpoolSwitch::kProcessFiles, 0);
    WriteWholeFile(dir.File(L"wake.txt"), "wake up");
    EXPECT_EQ(0, kspool.WaitExit(15000));
}

INSTANTIATE_TEST_SUITE_P(
    Ends, KspoolDrainTest,
    ::testing::Values(DrainCase{"ClearingTheDirectory", false, L"127.0.48.1", L"127.0.48.2"},
                      DrainCase{"KeepingTheDirectory", true, L"127.0.48.3", L"127.0.48.4"}),
    [](const ::testing::TestParamInfo<DrainCase>& info) { return std::string(info.param.name); });

}  // namespace
