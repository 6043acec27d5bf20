// The real kspool.exe under Wine, driven as the print driver drives it, delivering to printer
// simulators on loopback addresses.
#include <winsock2.h>
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/DriverFile.h"
#include "support/KspoolProcess.h"
#include "support/PrinterSimulator.h"
#include "support/RegistrySwitches.h"
#include "support/SpoolTestHelpers.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"

namespace {

// Used only where the event is opened directly to look at its access rights; the other tests wait
// for it through WaitReady.
constexpr wchar_t kReadyEventName[] = L"30B4574E-D16B-43f4-8EFD-437F5A70925A";

// Tests start one instance at a time (CTest resource lock) and end it before the next, so the
// ready event belongs to it, except where a test starts two.
bool WaitReady(DWORD timeoutMs) { return WaitForReadyEvent(timeoutMs); }

// The ticket the tests start from: kind 1 is delivered over the network to the address in
// destination. Tests change single fields afterwards, such as transportKind or printerName, and
// leave the rest at the defaults of TicketSpec.
TicketSpec RawJobTo(const wchar_t* address) {
    TicketSpec spec;
    spec.transportKind = 1;
    spec.destination = address;
    return spec;
}

class KspoolProcessTest : public ::testing::Test {
protected:
    // Removes the five switches before each test, so a value left by an earlier test or an aborted
    // run cannot change how the service behaves. A test that needs a switch sets it in its own
    // body, which runs after this.
    KspoolProcessTest() {
        for (const wchar_t* name :
             {SpoolSwitch::kProcessFiles, SpoolSwitch::kDelayCheckingStatus, SpoolSwitch::kShowMessage,
              SpoolSwitch::kDoNotDelete, SpoolSwitch::kDoNotClear})
            m_registry.Delete(name);
    }

    // The checks are EXPECTs because a function that returns a value cannot use ASSERT; the
    // process is therefore returned even when it did not start or signal in time. While another
    // instance runs, the ready event says nothing about the new one, so tests with two instances
    // construct the second directly.
    std::unique_ptr<KspoolProcess> Start(const std::wstring& commandLine) {
        auto process = std::make_unique<KspoolProcess>(commandLine);
        EXPECT_TRUE(process->Started());
        EXPECT_TRUE(WaitReady(10000));
        return process;
    }

    // Switches the service off and wakes its watcher with a file-name change: the way to end it
    // before its minute without changes is over. Returns the exit status.
    long Stop(KspoolProcess& process, const std::wstring& directory) {
        // The switch has to be off before the wake file appears. The service reads it when it
        // wakes, so in the other order it could still find itself switched on and go back to
        // waiting.
        m_registry.SetDword(SpoolSwitch::kProcessFiles, 0);
        // The counter gives each wake file a new name (wake-0.txt, then wake-1.txt), so that
        // writing it creates a file. Rewriting an existing file would not be a change of file
        // names and need not wake the service.
        WriteWholeFile(directory + L"\\wake-" + std::to_wstring(m_wakes++) + L".txt", "wake up");
        long status = process.WaitExit(15000);
        // Removed only after the exit, so that a later Start in the same test finds the service
        // enabled again, as the test that starts three instances in a row needs.
        m_registry.Delete(SpoolSwitch::kProcessFiles);
        return status;
    }

    // Ends two services at once. The switch stays off until both have ended: each reads it only
    // when its own watcher wakes, which may be after the other has long gone.
    std::pair<long, long> StopBoth(KspoolProcess& one, const std::wstring& oneDirectory, KspoolProcess& other,
                                   const std::wstring& otherDirectory) {
        m_registry.SetDword(SpoolSwitch::kProcessFiles, 0);
        for (const std::wstring* directory : {&oneDirectory, &otherDirectory})
            WriteWholeFile(*directory + L"\\wake-" + std::to_wstring(m_wakes++) + L".txt", "wake up");
        // The two waits may be evaluated in either order, which does not matter: both services
        // have been told to end by now, and each wait has 15 seconds of its own. The results keep
        // the order of the arguments.
        std::pair<long, long> statuses(one.WaitExit(15000), other.WaitExit(15000));
        m_registry.Delete(SpoolSwitch::kProcessFiles);
        return statuses;
    }

    // Writes the ticket before the data, the order in which the driver does it. A failing ASSERT
    // here leaves only this helper, not the calling test, which then runs on until one of its own
    // checks fails.
    void WriteJob(const std::wstring& name, const TicketSpec& spec, const std::string& data) {
        ASSERT_TRUE(WriteTicket(m_dir.File(name + L".TKT"), spec));
        ASSERT_TRUE(WriteWholeFile(m_dir.File(name + L".PRN"), data));
    }
    // Polls for up to 5 seconds, because the service deletes the files some time after the printer
    // has received the last byte. Both files must be missing at the same look.
    bool JobFilesGone(const std::wstring& name) {
        return WaitUntil(
            [&] {
                return !PathExists(m_dir.File(name + L".TKT")) && !PathExists(m_dir.File(name + L".PRN"));
            },
            5000);
    }
    // Looks once, without waiting. A test that expects files to stay must first give the service
    // time to delete them, or the check would pass too early.
    bool JobFilesThere(const std::wstring& name) {
        return PathExists(m_dir.File(name + L".TKT")) && PathExists(m_dir.File(name + L".PRN"));
    }

    RegistrySwitches m_registry;
    TempDirectory m_dir{L"kspool spool dir"};  // spaces: the whole command line is the directory
    int m_wakes = 0;
};

// The parameter says whether the directory on the command line ends in a backslash.
class KspoolDirectoryFormTest : public KspoolProcessTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KspoolDirectoryFormTest, DeliversTheJobAndDeletesBothFiles) {
    bool trailing = GetParam();
    // Each form has an address of its own, so the two tests do not compete for one listening
    // address.
    const char* address = trailing ? "127.0.44.51" : "127.0.44.50";
    PrinterSimulator printer(address);
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    auto kspool = Start(m_dir.Path() + (trailing ? L"\\" : L""));

    std::string data = TestPattern(250000, 9);
    // Copying char by char into a wide string is enough here, since the address is plain ASCII.
    WriteJob(L"JOB", RawJobTo(std::wstring(address, address + strlen(address)).c_str()), data);
    ASSERT_TRUE(printer.WaitForJobs(1, 10000));
    // The sizes are compared first so that a short or doubled delivery shows up as two numbers.
    // The contents are compared inside EXPECT_TRUE, because EXPECT_EQ would print both 250000-byte
    // strings on a failure.
    EXPECT_EQ(data.size(), printer.Received().size());
    EXPECT_TRUE(printer.Received() == data);
    EXPECT_TRUE(JobFilesGone(L"JOB"));
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
}

// Bool() yields false and true, so the test runs once for each form of the path.
INSTANTIATE_TEST_SUITE_P(Forms, KspoolDirectoryFormTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TrailingSeparator" : "NoTrailingSeparator");
                         });

TEST_F(KspoolProcessTest, FollowsTheDataFileWhileTheDriverStillWritesIt) {
    PrinterSimulator printer("127.0.44.52");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    auto kspool = Start(m_dir.Path());

    // The driver writes the ticket, then the data, slowly, holding the data file all along.
    ASSERT_TRUE(WriteTicket(m_dir.File(L"SLOW.TKT"), RawJobTo(L"127.0.44.52")));
    std::string data = TestPattern(300000, 4);
    // The service can reach the end of what has been written long before the job is complete. If
    // it took that for the end of the job, the printer would get fewer than 300000 bytes and the
    // size check below would fail.
    std::thread driver = DriverFile::WriteSlowly(m_dir.File(L"SLOW.PRN"), data, 20000, 40);
    ASSERT_TRUE(printer.WaitForJobs(1, 15000));
    driver.join();
    EXPECT_EQ(data.size(), printer.Received().size());
    EXPECT_TRUE(printer.Received() == data);
    EXPECT_TRUE(JobFilesGone(L"SLOW"));
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
}

TEST_F(KspoolProcessTest, SecondStartForTheSameDirectoryEndsAtOnceAnotherDirectoryRunsBeside) {
    PrinterSimulator printer("127.0.44.53");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    auto first = Start(m_dir.Path());

    // Constructed directly and not through Start: the first instance has already signalled the
    // ready event, so waiting for it would prove nothing about this one.
    KspoolProcess second(m_dir.Path());
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(0, second.WaitExit(5000));
    // The instance that ended must be the newcomer; the one already serving the directory stays.
    EXPECT_TRUE(first->Running());

    TempDirectory other(L"kspool-other");
    KspoolProcess beside(other.Path());
    ASSERT_TRUE(beside.Started());
    // The ready event is already set by the first instance, so the test waits for a sign that this
    // particular directory is being served.
    EXPECT_TRUE(WaitUntilServing(other.Path(), 5000));

    // Sent to the first directory after the duplicate start has ended and a neighbour has come up,
    // to show that neither disturbed the service there.
    WriteJob(L"JOB", RawJobTo(L"127.0.44.53"), "still served");
    ASSERT_TRUE(printer.WaitForJobs(1, 10000));
    EXPECT_EQ("still served", printer.Received());

    EXPECT_EQ(std::make_pair(0L, 0L), StopBoth(*first, m_dir.Path(), beside, other.Path()));
}

TEST_F(KspoolProcessTest, SwitchedOffServiceEndsAtTheNextFileNameChange) {
    auto kspool = Start(m_dir.Path());
    // Stop is not used here because it sets the switch and writes the wake file in one go, while
    // this test has to look at the service between the two steps. The value stays behind and is
    // removed by the constructor of the next test.
    m_registry.SetDword(SpoolSwitch::kProcessFiles, 0);
    Sleep(500);
    EXPECT_TRUE(kspool->Running());  // read at a wake-up, not before
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"wake.txt"), "wake up"));
    EXPECT_EQ(0, kspool->WaitExit(10000));
}

TEST_F(KspoolProcessTest, DoNotDeleteRSDSpoolFilesKeepsTheJobFilesUntilTheClearingAtTheEnd) {
    // Set before the service starts, so it holds no matter when the service reads it.
    m_registry.SetDword(SpoolSwitch::kDoNotDelete, 1);
    PrinterSimulator printer("127.0.44.54");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    auto kspool = Start(m_dir.Path());
    WriteJob(L"JOB", RawJobTo(L"127.0.44.54"), "kept");
    ASSERT_TRUE(printer.WaitForJobs(1, 10000));
    // The printer has the data before the service would delete the files. Without this pause the
    // check below could pass simply because the deletion had not happened yet.
    Sleep(300);
    EXPECT_EQ("kept", printer.Received());
    EXPECT_TRUE(JobFilesThere(L"JOB"));
    // The clearing at the end does not follow the switch that kept the files after delivery: both
    // are expected to be gone once the service has exited.
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
    EXPECT_FALSE(PathExists(m_dir.File(L"JOB.TKT")));
    EXPECT_FALSE(PathExists(m_dir.File(L"JOB.PRN")));
}

TEST_F(KspoolProcessTest, DoNotClearRSDSpoolDirectoryKeepsLeftoverJobsAfterTheEnd) {
    // The counterpart is the test of kinds without a transport, where the same sort of ticket is
    // gone after the end because this switch is not set.
    m_registry.SetDword(SpoolSwitch::kDoNotClear, 1);
    auto kspool = Start(m_dir.Path());
    TicketSpec idle = RawJobTo(L"127.0.44.55");
    idle.transportKind = 3;  // delivered by no transport: left in place
    WriteJob(L"LEFT", idle, "data");
    Sleep(500);
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
    EXPECT_TRUE(JobFilesThere(L"LEFT"));
}

TEST_F(KspoolProcessTest, DelayCheckingRVDJobStatusHoldsTheJobBeforeDelivery) {
    m_registry.SetDword(SpoolSwitch::kDelayCheckingStatus, 1500);
    PrinterSimulator printer("127.0.44.56");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    auto kspool = Start(m_dir.Path());
    // Taken before the ticket is written, so the measured span covers the whole hold and can only
    // come out longer than it, never shorter.
    LONGLONG written = PrinterSimulator::Now();
    WriteJob(L"JOB", RawJobTo(L"127.0.44.56"), "delayed");
    ASSERT_TRUE(printer.WaitForJobs(1, 10000));
    // The switch asks for 1500 ms; the limit of 1.45 s leaves 50 ms for the coarseness of timers
    // and clocks. The upper bound is the 10 seconds of the wait above.
    EXPECT_GE(PrinterSimulator::Seconds(written, printer.AcceptedAt()), 1.45);
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
}

TEST_F(KspoolProcessTest, MessageModeShowsTheTicketInABoxAndDeletesTheFilesWithoutPrinting) {
    m_registry.SetDword(SpoolSwitch::kShowMessage, 1);
    m_registry.SetDword(SpoolSwitch::kDoNotDelete, 1);  // the shown job goes all the same
    PrinterSimulator printer("127.0.44.57");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    auto kspool = Start(m_dir.Path());
    TicketSpec spec = RawJobTo(L"127.0.44.57");
    spec.printerName = L"Process Test Printer";
    WriteJob(L"SHOWN", spec, "not printed");

    // The box is found by the printer name from the ticket, and its text is the ticket's
    // destination. A name of its own keeps the search from matching some other window.
    FoundMessageBox box = FindMessageBox(L"Process Test Printer", 10000);
    ASSERT_NE(nullptr, box.window);
    EXPECT_EQ(L"127.0.44.57", box.text);
    EXPECT_EQ(0, box.exStyle & WS_EX_RTLREADING);
    // While the box is open the job is still on disk; the deletion follows the answer. Checking
    // before AnswerMessageBox is what shows that order.
    EXPECT_TRUE(JobFilesThere(L"SHOWN"));
    AnswerMessageBox(box.window);
    EXPECT_TRUE(JobFilesGone(L"SHOWN"));
    // Checked after the files are gone, when the service has finished with the job, so a delivery
    // after the answer would be noticed too.
    EXPECT_EQ(0, printer.Connections());
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
}

TEST_F(KspoolProcessTest, KindsWithoutATransportAreNeitherDeliveredNorDeleted) {
    PrinterSimulator printer("127.0.44.58");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    auto kspool = Start(m_dir.Path());
    // Kinds 1 and 4 are the ones these tests see delivered, to an address and to a USB port. The
    // tickets here name a listening printer, so a service that treated them like kind 1 would show
    // up as a connection.
    for (DWORD kind : {2u, 3u, 5u}) {
        TicketSpec spec = RawJobTo(L"127.0.44.58");
        spec.transportKind = kind;
        WriteJob(L"KIND" + std::to_wstring(kind), spec, "data");
    }
    // Nothing signals that a job was passed over, so the test waits a fixed time in which a wrong
    // delivery or deletion would show.
    Sleep(1500);
    for (DWORD kind : {2u, 3u, 5u}) EXPECT_TRUE(JobFilesThere(L"KIND" + std::to_wstring(kind))) << kind;
    EXPECT_EQ(0, printer.Connections());
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
    // With the default switches the clearing at the end takes these tickets as well, although they
    // were never delivered.
    for (DWORD kind : {2u, 3u, 5u})
        EXPECT_FALSE(PathExists(m_dir.File(L"KIND" + std::to_wstring(kind) + L".TKT")));
}

TEST_F(KspoolProcessTest, PrinterSendingStatusBytesGetsTheWholeJob) {
    PrinterOptions options;
    // This printer sends bytes of its own back over the connection. They must neither cut the job
    // short nor find their way into it.
    options.behaviour = PrinterBehaviour::SendsStatus;
    PrinterSimulator printer("127.0.44.59", options);
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    auto kspool = Start(m_dir.Path());
    std::string data = TestPattern(500000, 6);
    WriteJob(L"JOB", RawJobTo(L"127.0.44.59"), data);
    ASSERT_TRUE(printer.WaitForJobs(1, 10000));
    EXPECT_TRUE(printer.Received() == data);
    EXPECT_TRUE(JobFilesGone(L"JOB"));
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
}

TEST_F(KspoolProcessTest, PrinterThatResetsTheConnectionCostsOnlyThatJob) {
    PrinterOptions options;
    options.behaviour = PrinterBehaviour::ResetsConnection;
    PrinterSimulator resetting("127.0.44.60", options);
    PrinterSimulator working("127.0.44.61");
    ASSERT_TRUE(resetting.WaitUntilListening(5000));
    ASSERT_TRUE(working.WaitUntilListening(5000));
    auto kspool = Start(m_dir.Path());
    // 2 << 20 is 2097152 bytes, enough that the reset is likely to meet the service while it is
    // still sending.
    WriteJob(L"LOST", RawJobTo(L"127.0.44.60"), TestPattern(2 << 20));
    // The simulator counts the connection it broke off as a job, which is why this wait can
    // succeed without a complete delivery.
    ASSERT_TRUE(resetting.WaitForJobs(1, 10000));
    EXPECT_TRUE(JobFilesGone(L"LOST"));  // a failed delivery deletes the files just the same
    // Written once the lost job is out of the way, so its arrival shows that the service went on
    // working after the failure.
    WriteJob(L"NEXT", RawJobTo(L"127.0.44.61"), "next job");
    ASSERT_TRUE(working.WaitForJobs(1, 10000));
    EXPECT_EQ("next job", working.Received());
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
}

TEST_F(KspoolProcessTest, PrinterThatStartsListeningLateStillGetsTheJob) {
    // The service is started first and there is no WaitUntilListening: the job has to meet an
    // address where nobody listens yet. The 15 seconds below cover the 2 seconds of delay and the
    // service's further attempts.
    auto kspool = Start(m_dir.Path());
    PrinterOptions options;
    options.listenDelayMs = 2000;  // warming up when the job arrives
    PrinterSimulator printer("127.0.44.62", options);
    WriteJob(L"JOB", RawJobTo(L"127.0.44.62"), "after warming up");
    ASSERT_TRUE(printer.WaitForJobs(1, 15000));
    EXPECT_EQ("after warming up", printer.Received());
    EXPECT_TRUE(JobFilesGone(L"JOB"));
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
}

// The parameter is the ticket's endOfJobByte, 0 or 1.
class KspoolUsbTest : public KspoolProcessTest, public ::testing::WithParamInterface<DWORD> {};

TEST_P(KspoolUsbTest, UsbJobReachesThePortFramedByEndOfJobBytes) {
    DWORD endOfJobByte = GetParam();
    TempDirectory device(L"kspool-usb");
    std::wstring portFile = device.File(L"USB951.out");
    // Maps the port name to an ordinary file where the service looks up USB ports, so what it
    // writes to the "device" can be read back. The ticket below names the port, not the file.
    m_registry.SetString(L"USB951", portFile, L"USBPrintPorts");
    auto kspool = Start(m_dir.Path());
    TicketSpec spec;
    spec.transportKind = 4;
    spec.destination = L"USB951";
    spec.endOfJobByte = endOfJobByte;
    std::string data = TestPattern(40000, 8);
    WriteJob(L"USBJOB", spec, data);
    // There is no simulator to wait for here, so the deletion of the job files is the sign that
    // writing is over. Reading the port file earlier could catch it half written.
    ASSERT_TRUE(JobFilesGone(L"USBJOB"));
    // The leading byte is there in both cases and only the closing one depends on the ticket:
    // 40000 bytes of data become 40001 with endOfJobByte 0 and 40002 with 1.
    std::string expected = "\x04" + data + (endOfJobByte ? "\x04" : "");
    std::string written = ReadWholeFile(portFile);
    EXPECT_EQ(expected.size(), written.size());
    EXPECT_TRUE(written == expected);
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
}

INSTANTIATE_TEST_SUITE_P(EndOfJob, KspoolUsbTest, ::testing::Values(0u, 1u),
                         [](const ::testing::TestParamInfo<DWORD>& info) {
                             return std::string(info.param ? "WithClosingByte" : "WithoutClosingByte");
                         });

TEST_F(KspoolProcessTest, ReadyEventLetsEveryoneWaitAndSetItAndNothingElse) {
    auto kspool = Start(m_dir.Path());
    // Asks for exactly the two rights that waiting for and setting the event need, as the print
    // driver's side would.
    HANDLE limited = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, kReadyEventName);
    EXPECT_NE(nullptr, limited);
    if (limited) CloseHandle(limited);

    HANDLE readable = OpenEventW(READ_CONTROL, FALSE, kReadyEventName);  // the owner may read the DACL
    ASSERT_NE(nullptr, readable);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, GetSecurityInfo(readable, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                             nullptr, &dacl, nullptr, &descriptor));
    ASSERT_NE(nullptr, dacl);
    // A single entry means that no other account is named in the DACL; the checks below then pin
    // down what that one entry grants and to whom.
    ASSERT_EQ(1, dacl->AceCount);
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
    EXPECT_EQ(0, ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE));
    // Compared for equality and not just for the bits being present, so any further right for
    // everyone, such as changing the permissions, fails the test.
    EXPECT_EQ(static_cast<ACCESS_MASK>(SYNCHRONIZE | EVENT_MODIFY_STATE), ace->Mask);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    // SidStart is the first field of a SID stored inside the entry itself, so its address is a
    // pointer to that SID.
    EXPECT_TRUE(EqualSid(everyone, &ace->SidStart));
    FreeSid(everyone);
    // GetSecurityInfo allocated this descriptor, and dacl and ace point into it; they must not be
    // used after this line.
    LocalFree(descriptor);
    CloseHandle(readable);
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
}

// ---- a second instance, started while another one runs ----

TEST_F(KspoolProcessTest, SecondInstancesFirstJobWrittenAsSoonAsTheReadyWaitReturnsIsDelivered) {
    PrinterSimulator printer("127.0.44.63");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    TempDirectory firstDir(L"kspool first printer");
    auto first = Start(firstDir.Path());
    // Makes sure the first instance is past its start, so that it is the one that has signalled
    // the event the second instance's starter will see.
    ASSERT_TRUE(WaitUntilServing(firstDir.Path(), 5000));

    // The driver of another printer starts the instance for its directory and waits for the ready
    // event, which the first instance signalled long ago: the wait returns at once, before the new
    // instance watches anything.
    KspoolProcess second(m_dir.Path());
    ASSERT_TRUE(second.Started());
    ULONGLONG waitStarted = GetTickCount64();
    ASSERT_TRUE(WaitReady(10000));
    // Returning in under 50 ms shows that the event was already signalled. If the wait had really
    // waited for the second instance, the job below would not be written early and the test would
    // miss its case.
    EXPECT_LT(MsSince(waitStarted), 50u);
    // The files may be complete before the new instance begins to watch, and then no change
    // notification will tell of them. They are delivered only if the service also looks for jobs
    // already lying in its directory.
    WriteJob(L"FIRST", RawJobTo(L"127.0.44.63"), "the second printer's first job");

    ASSERT_TRUE(printer.WaitForJobs(1, 10000));
    EXPECT_EQ("the second printer's first job", printer.Received());
    EXPECT_TRUE(JobFilesGone(L"FIRST"));

    EXPECT_EQ(std::make_pair(0L, 0L), StopBoth(second, m_dir.Path(), *first, firstDir.Path()));
}

// ---- a service killed at any moment, and started again ----

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A job of its own for the log lines of one test.
TicketSpec TaggedJobTo(const wchar_t* address, std::wstring& tag) {
    // The tick count makes the tag differ between runs, so FailureLogLines does not pick up lines
    // that an earlier run left in the log. The caller gets the tag back through the reference to
    // search with it.
    tag = L"kill" + std::to_wstring(GetTickCount64());
    TicketSpec spec = RawJobTo(address);
    spec.printerName = L"Killed Printer " + tag;
    return spec;
}

TEST_F(KspoolProcessTest, KilledWhileItsPrinterIsNotListeningYetTheNextStartDeliversTheJob) {
    PrinterOptions late;
    // The delay must outlast the start of the service and the 1.5 seconds before the kill. If the
    // printer listened sooner, the first instance could deliver the job and there would be nothing
    // left to recover.
    late.listenDelayMs = 3000;
    PrinterSimulator printer("127.0.44.66", late);
    std::wstring tag;
    auto first = Start(m_dir.Path());
    WriteJob(L"JOB", TaggedJobTo(L"127.0.44.66", tag), "kept across the kill");
    Sleep(1500);  // refused once, waiting to try again
    ASSERT_TRUE(first->Kill());
    EXPECT_TRUE(JobFilesThere(L"JOB"));

    auto second = Start(m_dir.Path());
    ASSERT_TRUE(printer.WaitForJobs(1, 20000));
    EXPECT_EQ("kept across the kill", printer.Received());
    EXPECT_TRUE(JobFilesGone(L"JOB"));
    // One connection in total: the killed instance never got through, and the second one sent the
    // job a single time.
    EXPECT_EQ(1, printer.Connections());
    // Nothing had reached the printer: no word of a second copy.
    EXPECT_TRUE(FailureLogLines(Narrow(tag)).empty());
    EXPECT_EQ(0, Stop(*second, m_dir.Path()));
}

TEST_F(KspoolProcessTest, KilledWhileSendingTheNextStartSendsTheWholeJobAgainAndSaysSo) {
    PrinterOptions stalls;
    stalls.behaviour = PrinterBehaviour::StopsReading;
    // A printer that stops reading behind a small receive buffer cannot swallow the 2097152 bytes,
    // so the service is still sending when it is killed.
    stalls.receiveBufferBytes = 8192;
    PrinterSimulator printer("127.0.44.67", stalls);
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    std::wstring tag;
    const std::string data = TestPattern(2 << 20, 9);
    auto first = Start(m_dir.Path());
    WriteJob(L"JOB", TaggedJobTo(L"127.0.44.67", tag), data);
    ASSERT_TRUE(WaitUntil([&] { return printer.Connections() == 1; }, 10000));
    // Lets some of the data flow until the connection stalls; the check that more than one job's
    // worth arrived depends on it.
    Sleep(500);
    ASSERT_TRUE(first->Kill());

    auto second = Start(m_dir.Path());
    // Reading resumes only after the kill, so the first connection can no longer be completed. The
    // simulator counts its cut-off rest as one job and the full copy as the second.
    printer.ResumeReading();
    ASSERT_TRUE(printer.WaitForJobs(2, 20000));
    EXPECT_TRUE(JobFilesGone(L"JOB"));
    // The cut-off copy, then the whole job from its first byte.
    std::string received = printer.Received();
    ASSERT_GT(received.size(), data.size());
    // Compares the last data.size() bytes of the stream with the job. Whatever stands before them
    // is the piece from the first attempt, whose length depends on timing.
    EXPECT_TRUE(received.compare(received.size() - data.size(), data.size(), data) == 0);
    EXPECT_EQ(2, printer.Connections());
    std::vector<std::string> lines = FailureLogLines(Narrow(tag));
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("Sent again from the start")) << lines[0];
    EXPECT_EQ(0, Stop(*second, m_dir.Path()));
}

TEST_F(KspoolProcessTest, KilledWhileWaitingForTheDataTheNextStartDeliversItOnceWithoutAWord) {
    PrinterSimulator printer("127.0.44.68");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    std::wstring tag;
    auto first = Start(m_dir.Path());
    // Only the ticket exists at this point, so the service has a job but nothing to send. The kill
    // must therefore leave no trace of a begun delivery, and the log is expected to stay silent.
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), TaggedJobTo(L"127.0.44.68", tag)));
    Sleep(500);
    ASSERT_TRUE(first->Kill());

    auto second = Start(m_dir.Path());
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"JOB.PRN"), "data after the restart"));
    ASSERT_TRUE(printer.WaitForJobs(1, 10000));
    EXPECT_EQ("data after the restart", printer.Received());
    EXPECT_TRUE(JobFilesGone(L"JOB"));
    EXPECT_TRUE(FailureLogLines(Narrow(tag)).empty());
    EXPECT_EQ(0, Stop(*second, m_dir.Path()));
}

TEST_F(KspoolProcessTest, JobKeptAfterItsDeliveryIsNotPrintedAgainAfterAKillOrARestart) {
    // Both switches are needed: this one keeps the files after the delivery, the next keeps them
    // when the service ends. Without either, the job would be gone before a later start could
    // print it again by mistake.
    m_registry.SetDword(SpoolSwitch::kDoNotDelete, 1);
    m_registry.SetDword(SpoolSwitch::kDoNotClear, 1);
    PrinterSimulator printer("127.0.44.69");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    auto first = Start(m_dir.Path());
    WriteJob(L"KEPT", RawJobTo(L"127.0.44.69"), "printed once");
    ASSERT_TRUE(printer.WaitForJobs(1, 10000));
    Sleep(1500);  // past the pause at the end of the delivery
    ASSERT_TRUE(first->Kill());

    auto second = Start(m_dir.Path());
    // A fresh job shows that the second instance is really delivering, so the absence of a second
    // "printed once" is not due to an idle service.
    WriteJob(L"NEW", RawJobTo(L"127.0.44.69"), ", and the next");
    ASSERT_TRUE(printer.WaitForJobs(2, 10000));
    EXPECT_EQ(0, Stop(*second, m_dir.Path()));
    auto third = Start(m_dir.Path());  // and after an ordinary end
    // Time for the third instance to send the kept job again if it were going to.
    Sleep(1500);
    EXPECT_EQ(0, Stop(*third, m_dir.Path()));
    // Both jobs go to one printer, whose stream joins them in order; any repeated job would appear
    // as extra text here and as a third connection below.
    EXPECT_EQ("printed once, and the next", printer.Received());
    EXPECT_EQ(2, printer.Connections());
    EXPECT_TRUE(JobFilesThere(L"KEPT"));
}

TEST_F(KspoolProcessTest, BurstCutByAKillIsDeliveredWholeByTheNextStartEveryJobOnceOrSaidTwice) {
    const char* addresses[] = {"127.0.44.70", "127.0.44.71", "127.0.44.72"};
    std::vector<std::unique_ptr<PrinterSimulator>> printers;
    // Each printer takes one connection at a time and, as network printers do, closes one that
    // stays silent: under Wine a service killed just as it connected can leave that connection
    // open with nobody behind it, and the next start's delivery would wait behind it for ever.
    PrinterOptions closesIdleConnections;
    closesIdleConnections.idleCloseMs = 5000;
    for (const char* address : addresses) {
        printers.push_back(std::make_unique<PrinterSimulator>(address, closesIdleConnections));
        ASSERT_TRUE(printers.back()->WaitUntilListening(5000));
    }
    std::wstring tag = L"burst" + std::to_wstring(GetTickCount64());
    const int kJobs = 12;
    // Builds the same bytes each time it is called for a job, so the contents need not be stored.
    // The six-character head ("JOB00:" to "JOB11:") marks where a copy begins; sizes grow from
    // 40006 bytes for job 0 to 41117 for job 11, so mixed-up jobs do not match.
    auto data = [](int job) {
        char head[16];
        std::snprintf(head, sizeof(head), "JOB%02d:", job);
        return head + TestPattern(40000 + 101 * static_cast<size_t>(job), static_cast<unsigned>(job + 3));
    };
    auto first = Start(m_dir.Path());
    for (int job = 0; job < kJobs; ++job) {
        // Deals the twelve jobs out in turn, four to each printer: jobs 0, 3, 6 and 9 go to the
        // first. copiesOf uses the same job % 3 to find the right stream.
        std::string address = addresses[job % 3];
        TicketSpec spec = RawJobTo(std::wstring(address.begin(), address.end()).c_str());
        spec.printerName = L"Burst Printer " + tag;
        WriteJob(L"B" + std::to_wstring(100 + job), spec, data(job));
    }
    auto delivered = [&] {
        int jobs = 0;
        for (auto& printer : printers) jobs += printer->JobsDone();
        return jobs;
    };
    // Killing after three of the twelve jobs aims at the middle of the burst, with some delivered,
    // some perhaps under way and others still waiting.
    ASSERT_TRUE(WaitUntil([&] { return delivered() >= 3; }, 20000));
    ASSERT_TRUE(first->Kill());

    // How many whole copies of a job its printer has.
    auto copiesOf = [&](int job) {
        const std::string expected = data(job);
        std::string stream = printers[job % 3]->Received();
        int copies = 0;
        // Finds each head and counts it only if the complete job follows. A copy cut off by the
        // kill differs or ends early, so it is skipped; going on from at + 1 finds a second copy
        // behind it.
        for (size_t at = stream.find(expected.substr(0, 6)); at != std::string::npos;
             at = stream.find(expected.substr(0, 6), at + 1))
            if (stream.compare(at, expected.size(), expected) == 0) ++copies;
        return copies;
    };
    auto second = Start(m_dir.Path());
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (int job = 0; job < kJobs; ++job)
                if (copiesOf(job) == 0) return false;
            return true;
        },
        60000, 100));
    // A job that the killed service had finished but not yet deleted is cleared at the end.
    EXPECT_EQ(0, Stop(*second, m_dir.Path()));
    EXPECT_FALSE(AnyTicketLeft(m_dir.Path()));

    // Every job arrived whole at its printer; a job that arrived twice is one the log says was
    // sent again, and only the one that was being sent when the service was killed can be.
    int twice = 0;
    for (int job = 0; job < kJobs; ++job) {
        int copies = copiesOf(job);
        EXPECT_GE(copies, 1) << "job " << job << " was lost";
        EXPECT_LE(copies, 2) << "job " << job;
        if (copies == 2) ++twice;
    }
    EXPECT_LE(twice, 1);
    std::vector<std::string> lines = FailureLogLines(Narrow(tag));
    // There may be more lines than doubled jobs: a job whose first copy was cut off is reported as
    // sent again but counts as one whole copy. The reverse, a doubled job without a line, is the
    // failure.
    EXPECT_LE(static_cast<size_t>(twice), lines.size());
    for (const std::string& line : lines) EXPECT_NE(std::string::npos, line.find("Sent again from the start")) << line;
}

// ---- failures an administrator can find ----

TEST_F(KspoolProcessTest, JobsThatAreNotDeliveredLeaveOneLineInTheLogFileDeliveredOnesNone) {
    std::wstring tag = L"run" + std::to_wstring(GetTickCount64());
    PrinterOptions resetting;
    resetting.behaviour = PrinterBehaviour::ResetsConnection;
    resetting.receiveBufferBytes = 8192;
    PrinterSimulator broken("127.0.44.64", resetting);
    PrinterSimulator working("127.0.44.65");
    ASSERT_TRUE(broken.WaitUntilListening(5000));
    ASSERT_TRUE(working.WaitUntilListening(5000));
    // Makes sure that no port of this name is mapped, so the lookup for the NOPORT job has to
    // fail.
    m_registry.Delete(L"USB979", L"USBPrintPorts");
    auto kspool = Start(m_dir.Path());

    struct Job {
        const wchar_t* name;
        DWORD kind;
        const wchar_t* destination;
        const char* reason;  // empty: delivered
    };
    const Job jobs[] = {
        {L"NOADDRESS", 1, L"", "The job names no printer address."},
        {L"RESET", 1, L"127.0.44.64", "The connection to the printer broke off"},
        {L"NOPORT", 4, L"USB979", "No printer was found at this USB port."},
        {L"GOOD", 1, L"127.0.44.65", ""},
    };
    for (const Job& job : jobs) {
        TicketSpec spec = RawJobTo(job.destination);
        spec.transportKind = job.kind;
        spec.printerName = L"Logged Printer " + tag;
        spec.documentName = std::wstring(L"Quarterly report ") + job.name + L" " + tag + L".pdf";
        // Recognisable bytes in the ticket's token, like the mark at the start of the print data
        // below; the log is searched for both, and neither may appear there.
        spec.tokenData.assign({'T', 'O', 'K', 'E', 'N', '-', 'S', 'E', 'C', 'R', 'E', 'T'});
        WriteJob(job.name, spec, "PRINT-DATA-MARK " + TestPattern(2 << 20, 3));
    }
    // Delivered and failed jobs alike lose their files, so this also waits until the service has
    // dealt with all four.
    for (const Job& job : jobs) EXPECT_TRUE(JobFilesGone(job.name)) << Narrow(job.name);
    EXPECT_TRUE(working.WaitForJobs(1, 5000));

    std::vector<std::string> lines = FailureLogLines(Narrow(tag));
    EXPECT_EQ(3u, lines.size());
    for (const Job& job : jobs) {
        std::string document = "Quarterly report " + Narrow(job.name) + " " + Narrow(tag) + ".pdf";
        int found = 0;
        for (const std::string& line : lines) {
            if (line.find(document) == std::string::npos) continue;
            ++found;
            EXPECT_NE(std::string::npos, line.find("Logged Printer " + Narrow(tag))) << line;
            // The bar after the address makes sure the field ends there. For NOADDRESS the
            // destination is empty, so the text looked for is "Destination: " followed directly by
            // " |".
            EXPECT_NE(std::string::npos, line.find("Destination: " + Narrow(job.destination) + " |")) << line;
            EXPECT_NE(std::string::npos, line.find(job.reason)) << line;
            EXPECT_EQ(std::string::npos, line.find("TOKEN")) << line;
            EXPECT_EQ(std::string::npos, line.find("PRINT-DATA")) << line;
        }
        // One line for each of the three jobs with a reason, none for GOOD, whose reason is empty.
        EXPECT_EQ(job.reason[0] ? 1 : 0, found) << document;
    }
    EXPECT_EQ(0, Stop(*kspool, m_dir.Path()));
}

TEST_F(KspoolProcessTest, TwoServicesRecordingFailuresAtOnceKeepEveryLineWhole) {
    std::wstring tag = L"pair" + std::to_wstring(GetTickCount64());
    TempDirectory otherDir(L"kspool other printer");
    auto first = Start(m_dir.Path());
    KspoolProcess second(otherDir.Path());
    ASSERT_TRUE(second.Started());
    ASSERT_TRUE(WaitUntilServing(otherDir.Path(), 5000));

    // Jobs without an address fail at once: both services write their lines as fast as they can.
    const int kJobsEach = 40;
    TicketSpec spec = RawJobTo(L"");
    for (int i = 0; i < kJobsEach; ++i) {
        // Alternates between the two directories, so that both services have work during the same
        // stretch of time and their writes to the shared log can collide.
        for (int service = 0; service < 2; ++service) {
            const std::wstring& dir = service == 0 ? m_dir.Path() : otherDir.Path();
            // The service number is part of the name (J0-100 to J0-139 and J1-100 to J1-139),
            // which makes the 80 document names distinct.
            std::wstring name = L"J" + std::to_wstring(service) + L"-" + std::to_wstring(100 + i);
            spec.printerName = L"Printer " + std::to_wstring(service);
            spec.documentName = tag + L" " + name + L".txt";
            ASSERT_TRUE(WriteTicket(dir + L"\\" + name + L".TKT", spec));
            ASSERT_TRUE(WriteWholeFile(dir + L"\\" + name + L".PRN", "no address"));
        }
    }
    // Tells whether at least one ticket is left in the directory; the first match is enough, and
    // the search handle is closed before returning.
    auto ticketsLeft = [](const std::wstring& dir) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((dir + L"\\*.TKT").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        return true;
    };
    // The log is read once the tickets are gone, which relies on a service writing a job's line
    // before it deletes the ticket.
    EXPECT_TRUE(WaitUntil([&] { return !ticketsLeft(m_dir.Path()) && !ticketsLeft(otherDir.Path()); }, 30000,
                          100));

    std::vector<std::string> lines = FailureLogLines(Narrow(tag));
    EXPECT_EQ(static_cast<size_t>(2 * kJobsEach), lines.size());
    std::set<std::string> documents;
    for (const std::string& line : lines) {
        // Whole: the time first, the reason last, nothing of another line in between.
        EXPECT_EQ(0u, line.find("20")) << line;
        // The first place where the reason is found must be the very end of the line, so it occurs
        // exactly once and nothing follows it.
        EXPECT_EQ(line.size() - strlen("The job names no printer address."),
                  line.find("The job names no printer address.")) << line;
        // The first and the last match coincide, so the line does not hold the beginnings of two
        // records run together.
        EXPECT_EQ(line.find("Not delivered."), line.rfind("Not delivered.")) << line;
        size_t at = line.find(Narrow(tag) + " J");
        ASSERT_NE(std::string::npos, at) << line;
        // Keeps the piece from the tag up to ".txt", for example the tag followed by " J0-100".
        documents.insert(line.substr(at, line.find(".txt", at) - at));
    }
    // Together with the number of lines this rules out that a lost line was hidden by another one
    // written twice.
    EXPECT_EQ(static_cast<size_t>(2 * kJobsEach), documents.size());

    EXPECT_EQ(std::make_pair(0L, 0L), StopBoth(*first, m_dir.Path(), second, otherDir.Path()));
}

}  // namespace
