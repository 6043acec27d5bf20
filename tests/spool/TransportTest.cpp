#include <gtest/gtest.h>

#include <thread>

#include "USBPrint.h"
#include "support/DriverFile.h"
#include "support/PrinterSimulator.h"
#include "support/RegistrySwitches.h"
#include "support/SpoolTestHelpers.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"
#include "transports/CIPPrintClass.h"
#include "transports/CPrintClass.h"
#include "transports/CUSBPrintClass.h"
#include "transports/TransportFactory.h"

namespace {

// Reads a data file as a transport does, following a writer that still holds it.
class FileFollower : public CPrintClass {
public:
    using CPrintClass::CPrintClass;
    // Returns -1 if the file can't be opened, otherwise the last ReadData result: 0 at the end of
    // the data, negative on a read error. Bytes read before an error stay in data, so a caller can
    // see how far reading got.
    int ReadAll(const std::wstring& path, std::string& data) {
        if (OpenDataFile(path.c_str()) < 0) return -1;
        char buffer[4096];
        int count;
        while ((count = ReadData(buffer, sizeof(buffer))) > 0)
            data.append(buffer, static_cast<size_t>(count));
        // Reached after the end of the data and after a read error alike, so the file doesn't stay
        // open in either case.
        CloseDataFile();
        return count;
    }
};

// An unnamed mutex that starts without an owner. Having no name, it is private to the test that
// creates it, so tests running in parallel processes can't block each other.
class DeviceLock {
public:
    DeviceLock() : m_lock(CreateMutexW(nullptr, FALSE, nullptr)) {}
    HANDLE get() const { return m_lock.get(); }

private:
    UniqueHandle m_lock;
};

// ---- the base class: reading the data file ----

TEST(CPrintClassTest, FollowsADataFileThatGrowsWhileTheDriverHoldsIt) {
    TempDirectory dir(L"follow");
    std::wstring path = dir.File(L"JOB.PRN");
    std::string data = TestPattern(150000);
    std::thread writer = DriverFile::WriteSlowly(path, data, 7000, 15);

    FileFollower follower;
    std::string read;
    EXPECT_EQ(0, follower.ReadAll(path, read));
    // The thread has to be joined before it goes out of scope, because destroying a joinable
    // std::thread ends the process. That is why the checks before it are EXPECT and not ASSERT,
    // which would return early.
    writer.join();
    EXPECT_EQ(data.size(), read.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both 150000-byte strings. The
    // size check before it already tells a short read from a corrupted one.
    EXPECT_TRUE(read == data);
}

TEST(CPrintClassTest, CompleteFileEndsAfterOnePause) {
    TempDirectory dir(L"follow");
    std::wstring path = dir.File(L"JOB.PRN");
    ASSERT_TRUE(WriteWholeFile(path, "complete"));

    FileFollower follower;
    std::string read;
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(0, follower.ReadAll(path, read));
    ULONGLONG took = MsSince(start);
    EXPECT_EQ("complete", read);
    // The pause at the end of the data lasts about a second; 990 leaves room for the coarse tick
    // counter. Two pauses would take about 2000 ms and break the upper limit of 1900.
    EXPECT_GE(took, 990u);
    EXPECT_LT(took, 1900u);  // one pause, not two
}

TEST(CPrintClassTest, WriterThatStallsBeyondTheBoundIsAReadError) {
    TempDirectory dir(L"follow");
    std::wstring path = dir.File(L"JOB.PRN");
    // Stays open until the test ends. While a writer holds the file, running out of data doesn't
    // count as its end, so the reader keeps waiting until dataStallMs runs out.
    DriverFile driver(path);
    ASSERT_TRUE(driver.Write(std::string(100, 'x')));

    DeliveryLimits limits;
    limits.dataStallMs = 300;
    FileFollower follower(limits);
    std::string read;
    ULONGLONG start = GetTickCount64();
    EXPECT_LT(follower.ReadAll(path, read), 0);
    EXPECT_GE(MsSince(start), 290u);
    EXPECT_LT(MsSince(start), 3000u);
    // The stall is reported as an error, yet the 100 bytes written before it were still handed
    // over.
    EXPECT_EQ(100u, read.size());
}

TEST(CPrintClassTest, DrainOfAnAbsentDataFileReturnsAtOnce) {
    TempDirectory dir(L"drain");
    CPrintClass drain;
    ULONGLONG start = GetTickCount64();
    // The base class PrintJob accepts a null ticket and a null lock here, and treats a missing
    // file as nothing to drain. CIPPrintClass differs: there a missing data file gives E_FAIL.
    EXPECT_EQ(S_OK, drain.PrintJob(nullptr, dir.File(L"NONE.PRN").c_str(), nullptr));
    EXPECT_LT(MsSince(start), 300u);
}

TEST(CPrintClassTest, DrainReadsToTheEndWithoutTakingTheDeviceLock) {
    TempDirectory dir(L"drain");
    std::wstring path = dir.File(L"JOB.PRN");
    std::thread writer = DriverFile::WriteSlowly(path, TestPattern(20000), 5000, 100);
    DeviceLock lock;
    // Another delivery holds the lock the whole time.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr),
           release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // A Windows mutex belongs to a thread, and its owner can take it again without waiting. The
    // lock must therefore be held by another thread, or a drain that wrongly took it would go
    // unnoticed. The same thread also has to release it, since ReleaseMutex fails for a non-owner.
    std::thread holder([&] {
        WaitForSingleObject(lock.get(), INFINITE);
        SetEvent(held);
        WaitForSingleObject(release, INFINITE);
        ReleaseMutex(lock.get());
    });
    // Without this wait the drain could run before the holder owns the mutex, and the test would
    // prove nothing.
    WaitForSingleObject(held, INFINITE);

    CPrintClass drain;
    ULONGLONG start = GetTickCount64();
    // If this call waited for the mutex the test would hang, because release is set after it
    // returns.
    EXPECT_EQ(S_OK, drain.PrintJob(nullptr, path.c_str(), lock.get()));
    writer.join();
    EXPECT_GE(MsSince(start), 300u);  // it followed the writer to its end
    SetEvent(release);
    holder.join();
    CloseHandle(held);
    CloseHandle(release);
}

// ---- raw TCP/IP ----

struct PrinterCase {
    // Becomes the last part of the test name, so it must be unique within the suite and made of
    // letters, digits or underscores. The same goes for the other case structs.
    const char* name;
    const char* address;
    PrinterBehaviour behaviour;
    HRESULT expected;
    // False where the printer breaks off: how much it got by then depends on timing, so the
    // content isn't compared.
    bool wholeJobArrives;
};

class RawPrinterTest : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(RawPrinterTest, DeliveryOutcomeFollowsThePrinter) {
    const PrinterCase& c = GetParam();
    PrinterOptions options;
    options.behaviour = c.behaviour;
    // A small window keeps the sender busy until the reset comes (all of a job buffered at once
    // would meet the reset only after its last byte).
    if (c.behaviour == PrinterBehaviour::ResetsConnection) options.receiveBufferBytes = 8192;
    PrinterSimulator printer(c.address, options);
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    TempDirectory dir(L"raw");
    std::wstring path = dir.File(L"JOB.PRN");
    std::string data = TestPattern(4 << 20);
    ASSERT_TRUE(WriteWholeFile(path, data));
    // Widens the address character by character, which is correct for plain ASCII such as dotted
    // addresses.
    JobTicketPtr ticket = TicketRecord(1, std::wstring(c.address, c.address + strlen(c.address)));

    DeliveryLimits limits;
    // Bounds the wait for the printer to close its side. The case that never closes uses up this
    // time, and the delivery still counts as S_OK.
    limits.closeWaitMs = 500;
    CIPPrintClass transport(limits);
    DeviceLock lock;
    EXPECT_EQ(c.expected, transport.PrintJob(ticket.get(), path.c_str(), lock.get()));
    EXPECT_TRUE(LockIsFree(lock.get()));
    // Also holds for the reset case: once connected, a failed delivery isn't retried, as a second
    // connection could print the start of the job twice.
    EXPECT_EQ(1, printer.Connections());
    if (c.wholeJobArrives) {
        EXPECT_TRUE(printer.WaitForEndOfData(2000));
        EXPECT_TRUE(printer.Received() == data);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Printers, RawPrinterTest,
    ::testing::Values(
        PrinterCase{"ClosesAfterTheJob", "127.0.44.1", PrinterBehaviour::Normal, S_OK, true},
        PrinterCase{"SendsStatusBytes", "127.0.44.2", PrinterBehaviour::SendsStatus, S_OK, true},
        PrinterCase{"ResetsTheConnection", "127.0.44.3", PrinterBehaviour::ResetsConnection, E_FAIL, false},
        // Silent after our half-close: counted as sent once the close wait is over.
        PrinterCase{"NeverClosesItsSide", "127.0.44.4", PrinterBehaviour::NeverCloses, S_OK, true}),
    [](const ::testing::TestParamInfo<PrinterCase>& info) { return std::string(info.param.name); });

// A driver that closes the data file and opens it again to append while the transport pauses at
// the end of the data: the printer gets the whole document, not the part before the close.
struct ReopenCase {
    const char* name;
    const char* address;
    DWORD holdBeforeWritingMs;  // after opening it again: past the pause, the writer holds the file
};

// Found by googletest through the argument's namespace, so it must stay beside ReopenCase. Without
// it a failure would show the raw bytes of the struct instead of the case name.
void PrintTo(const ReopenCase& c, std::ostream* os) { *os << c.name; }

class DataFileReopenedTest : public ::testing::TestWithParam<ReopenCase> {};

TEST_P(DataFileReopenedTest, DriverThatOpensTheDataFileAgainDuringTheEndPauseIsFollowedToItsEnd) {
    const ReopenCase& c = GetParam();
    PrinterSimulator printer(c.address);
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    TempDirectory dir(L"reopen");
    std::wstring path = dir.File(L"JOB.PRN");
    std::string first = TestPattern(60000, 7), second = TestPattern(90000, 8);
    {
        // The inner block closes the file before the transport opens it, so the transport meets an
        // end of data with no writer holding the file.
        DriverFile file(path);
        ASSERT_TRUE(file.Write(first));
    }
    std::thread driver([&] {
        // The transport has sent all there is and pauses at the end of the data.
        WaitUntil([&] { return printer.ReceivedCount() >= first.size(); }, 10000, 5);
        // Lands inside the end pause of about one second. With a hold of 1200 ms the write comes
        // roughly 1500 ms after the last byte, when the pause alone would have ended the job; the
        // open writer is what keeps the transport following.
        Sleep(300);
        DriverFile file(path, DriverFile::Append);
        Sleep(c.holdBeforeWritingMs);
        file.Write(second);
    });
    JobTicketPtr ticket = TicketRecord(1, std::wstring(c.address, c.address + strlen(c.address)));
    CIPPrintClass transport;
    DeviceLock lock;
    EXPECT_EQ(S_OK, transport.PrintJob(ticket.get(), path.c_str(), lock.get()));
    // The thread uses the simulator, the path and the data by reference, so it has to finish
    // before they are destroyed.
    driver.join();
    std::string received = printer.Received();
    EXPECT_EQ(first.size() + second.size(), received.size());
    EXPECT_TRUE(received == first + second);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, DataFileReopenedTest,
    ::testing::Values(ReopenCase{"AppendsAtOnce", "127.0.44.15", 0},
                      ReopenCase{"HoldsItBeyondThePauseThenAppends", "127.0.44.16", 1200}),
    [](const ::testing::TestParamInfo<ReopenCase>& info) { return std::string(info.param.name); });

TEST(CIPPrintClassTest, PrinterThatStopsReadingFailsAfterTheStallBound) {
    PrinterOptions options;
    options.behaviour = PrinterBehaviour::StopsReading;
    // With 4096 bytes of receive buffer the 16 MiB job can't fit into the socket buffers, so
    // sending is certain to block and the stall bound comes into play.
    options.receiveBufferBytes = 4096;
    PrinterSimulator printer("127.0.44.5", options);
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    TempDirectory dir(L"raw");
    std::wstring path = dir.File(L"JOB.PRN");
    ASSERT_TRUE(WriteWholeFile(path, TestPattern(16 << 20)));
    JobTicketPtr ticket = TicketRecord(1, L"127.0.44.5");

    DeliveryLimits limits;
    limits.sendStallMs = 700;
    CIPPrintClass transport(limits);
    DeviceLock lock;
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(E_FAIL, transport.PrintJob(ticket.get(), path.c_str(), lock.get()));
    EXPECT_LT(MsSince(start), 10000u);
    EXPECT_TRUE(LockIsFree(lock.get()));
    // Lets the simulator take what is still buffered and notice the end of the connection; until
    // then it can't count the job as finished.
    printer.ResumeReading();
    // The connection is given up with the job cut short. (Windows resets it; Wine 8 ignores the
    // abortive linger setting and closes it, so only the cut is checked.)
    EXPECT_TRUE(printer.WaitForJobs(1, 5000));
    EXPECT_LT(printer.ReceivedCount(), 16u << 20);
}

// Bytes coming back from the printer must not count as progress. If they restarted the stall
// clock, a printer that keeps sending status without reading would hold the device lock without
// end.
TEST(CIPPrintClassTest, PrinterThatTalksButStopsReadingFailsAfterTheStallBound) {
    PrinterOptions options;
    options.behaviour = PrinterBehaviour::TalksWithoutReading;
    options.receiveBufferBytes = 4096;
    PrinterSimulator printer("127.0.44.13", options);
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    TempDirectory dir(L"raw");
    std::wstring path = dir.File(L"JOB.PRN");
    ASSERT_TRUE(WriteWholeFile(path, TestPattern(16 << 20)));
    JobTicketPtr ticket = TicketRecord(1, L"127.0.44.13");

    DeliveryLimits limits;
    limits.sendStallMs = 700;
    CIPPrintClass transport(limits);
    DeviceLock lock;
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(E_FAIL, transport.PrintJob(ticket.get(), path.c_str(), lock.get()));
    EXPECT_LT(MsSince(start), 10000u);
    printer.ResumeReading();
}

TEST(CIPPrintClassTest, PrinterThatTalksButNeverClosesHasTheJobAfterTheCloseBound) {
    PrinterOptions options;
    options.behaviour = PrinterBehaviour::TalksWithoutClosing;
    PrinterSimulator printer("127.0.44.14", options);
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    TempDirectory dir(L"raw");
    std::wstring path = dir.File(L"JOB.PRN");
    std::string data = TestPattern(100000);
    ASSERT_TRUE(WriteWholeFile(path, data));
    JobTicketPtr ticket = TicketRecord(1, L"127.0.44.14");

    DeliveryLimits limits;
    limits.closeWaitMs = 500;  // never reached: the printer is never silent that long
    // The limit that ends this delivery. Each status message starts the 500 ms silence wait
    // afresh, so a total bound is needed as well.
    limits.closeWaitTotalMs = 1500;
    CIPPrintClass transport(limits);
    DeviceLock lock;
    EXPECT_EQ(S_OK, transport.PrintJob(ticket.get(), path.c_str(), lock.get()));
    // A wait of 0 is enough: the transport ended its sending side before it began the 1500 ms
    // close wait, so the simulator has long seen the end of the data.
    EXPECT_TRUE(printer.WaitForEndOfData(0));
    EXPECT_TRUE(printer.Received() == data);
}

TEST(CIPPrintClassTest, PrinterThatStartsListeningLaterGetsTheJob) {
    PrinterOptions options;
    options.listenDelayMs = 700;
    // There is no WaitUntilListening here on purpose: the first attempts have to meet a port that
    // isn't open yet.
    PrinterSimulator printer("127.0.44.6", options);
    TempDirectory dir(L"raw");
    std::wstring path = dir.File(L"JOB.PRN");
    std::string data = TestPattern(5000);
    ASSERT_TRUE(WriteWholeFile(path, data));
    JobTicketPtr ticket = TicketRecord(1, L"127.0.44.6");

    DeliveryLimits limits;
    // Each pause grows by the step up to the largest: 200, 400, 400. Leaving out the time the
    // attempts themselves take, they start at 0, 200, 600 and 1000 ms, so the one at 1000 finds
    // the printer that listens from 700.
    limits.connectRetryFirstPauseMs = 200;
    limits.connectRetryPauseStepMs = 200;
    limits.connectRetryLargestPauseMs = 400;
    limits.connectRetryMs = 5000;
    CIPPrintClass transport(limits);
    DeviceLock lock;
    EXPECT_EQ(S_OK, transport.PrintJob(ticket.get(), path.c_str(), lock.get()));
    EXPECT_EQ(data, printer.Received());
}

TEST(CIPPrintClassTest, PrinterThatNeverListensFailsAfterTheRetryBound) {
    TempDirectory dir(L"raw");
    std::wstring path = dir.File(L"JOB.PRN");
    ASSERT_TRUE(WriteWholeFile(path, "data"));
    JobTicketPtr ticket = TicketRecord(1, L"127.0.44.7");

    DeliveryLimits limits;
    limits.connectRetryFirstPauseMs = 200;
    limits.connectRetryPauseStepMs = 200;
    limits.connectRetryLargestPauseMs = 400;
    limits.connectRetryMs = 1200;
    CIPPrintClass transport(limits);
    DeviceLock lock;
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(E_FAIL, transport.PrintJob(ticket.get(), path.c_str(), lock.get()));
    // Pauses of 200, 400 and 400 ms fit into the bound; another 400 would not.
    EXPECT_GE(MsSince(start), 950u);
    EXPECT_LT(MsSince(start), 5000u);
    EXPECT_TRUE(LockIsFree(lock.get()));
}

TEST(CIPPrintClassTest, EmptyDestinationFailsWithoutNetworkAndReleasesTheLock) {
    PrinterSimulator printer("127.0.44.8");
    TempDirectory dir(L"raw");
    std::wstring path = dir.File(L"JOB.PRN");
    ASSERT_TRUE(WriteWholeFile(path, "data"));
    JobTicketPtr ticket = TicketRecord(1, L"");
    CIPPrintClass transport;
    DeviceLock lock;
    EXPECT_EQ(E_FAIL, transport.PrintJob(ticket.get(), path.c_str(), lock.get()));
    EXPECT_TRUE(LockIsFree(lock.get()));
    EXPECT_EQ(0, printer.Connections());
}

TEST(CIPPrintClassTest, UnopenableDataFileFailsBeforeConnecting) {
    PrinterSimulator printer("127.0.44.9");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    TempDirectory dir(L"raw");
    JobTicketPtr ticket = TicketRecord(1, L"127.0.44.9");
    CIPPrintClass transport;
    DeviceLock lock;
    // The data file is opened before the connection is made, so a job without data never reaches
    // the printer as an empty connection.
    EXPECT_EQ(E_FAIL, transport.PrintJob(ticket.get(), dir.File(L"NONE.PRN").c_str(), lock.get()));
    EXPECT_TRUE(LockIsFree(lock.get()));
    // Gives the simulator time to count a connection that was made but not yet accepted.
    Sleep(100);
    EXPECT_EQ(0, printer.Connections());
}

TEST(CIPPrintClassTest, DataTheDriverIsStillWritingIsSentWhole) {
    PrinterSimulator printer("127.0.44.10");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    TempDirectory dir(L"raw");
    std::wstring path = dir.File(L"JOB.PRN");
    std::string data = TestPattern(400000, 3);
    std::thread writer = DriverFile::WriteSlowly(path, data, 23000, 20);
    JobTicketPtr ticket = TicketRecord(1, L"127.0.44.10");
    CIPPrintClass transport;
    DeviceLock lock;
    EXPECT_EQ(S_OK, transport.PrintJob(ticket.get(), path.c_str(), lock.get()));
    writer.join();
    EXPECT_EQ(data.size(), printer.Received().size());
    EXPECT_TRUE(printer.Received() == data);
}

TEST(CIPPrintClassTest, DeliveriesSharingTheDeviceLockNeverOverlap) {
    PrinterSimulator first("127.0.44.11"), second("127.0.44.12");
    ASSERT_TRUE(first.WaitUntilListening(5000));
    ASSERT_TRUE(second.WaitUntilListening(5000));
    TempDirectory dir(L"raw");
    ASSERT_TRUE(WriteWholeFile(dir.File(L"A.PRN"), TestPattern(100000, 1)));
    ASSERT_TRUE(WriteWholeFile(dir.File(L"B.PRN"), TestPattern(100000, 2)));
    DeviceLock lock;
    // Starts as failure so that a thread that stores nothing can't pass. Each thread writes its
    // own element, and both are joined before the results are read.
    HRESULT results[2] = {E_FAIL, E_FAIL};
    // Each delivery has its own ticket, transport and printer and shares just the lock, so nothing
    // else could keep the two apart.
    auto deliver = [&](int index, const wchar_t* address, const wchar_t* file) {
        JobTicketPtr ticket = TicketRecord(1, address);
        CIPPrintClass transport;
        results[index] = transport.PrintJob(ticket.get(), dir.File(file).c_str(), lock.get());
    };
    std::thread a(deliver, 0, L"127.0.44.11", L"A.PRN");
    std::thread b(deliver, 1, L"127.0.44.12", L"B.PRN");
    a.join();
    b.join();
    EXPECT_EQ(S_OK, results[0]);
    EXPECT_EQ(S_OK, results[1]);
    ASSERT_TRUE(first.WaitForJobs(1, 2000) && second.WaitForJobs(1, 2000));
    // Either order is valid, since which thread gets the lock first is open. Comparing the closing
    // time with the other's accept time means the lock must be held until the printer has closed,
    // not merely until the last byte is sent. Equal times pass.
    bool firstBeforeSecond = first.ClosedAt() <= second.AcceptedAt();
    bool secondBeforeFirst = second.ClosedAt() <= first.AcceptedAt();
    EXPECT_TRUE(firstBeforeSecond || secondBeforeFirst);
}

TEST(CIPPrintClassTest, AddressTextThatGivesNoAddressFails) {
    TempDirectory dir(L"raw");
    std::wstring path = dir.File(L"JOB.PRN");
    ASSERT_TRUE(WriteWholeFile(path, "data"));
    // 999 is above 255, so the text is no IPv4 address, and it names no host either.
    JobTicketPtr ticket = TicketRecord(1, L"999.1.2.3");
    CIPPrintClass transport;
    DeviceLock lock;
    EXPECT_EQ(E_FAIL, transport.PrintJob(ticket.get(), path.c_str(), lock.get()));
    EXPECT_TRUE(LockIsFree(lock.get()));
}

// ---- the factory ----

TEST(CreateTransportTest, GivesTransportsForRawTcpAndUsbOnly) {
    EXPECT_NE(nullptr, dynamic_cast<CIPPrintClass*>(CreateTransport(1).get()));
    EXPECT_NE(nullptr, dynamic_cast<CUSBPrintClass*>(CreateTransport(4).get()));
    // Tries the numbers next to the two valid kinds and the largest DWORD. An unknown kind gives a
    // null pointer, which callers have to check; the streamed value names the kind that failed.
    for (DWORD kind : {0u, 2u, 3u, 5u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(nullptr, CreateTransport(kind)) << kind;
}

// ---- USB ----

class UsbPortTest : public ::testing::Test {
protected:
    // Points a port name at a path through the administrators' port map.
    void MapPort(const std::wstring& port, const std::wstring& path) {
        // The port is the value name and the path its data. This lets a plain file or a pipe take
        // the place of a USB device without any hardware.
        m_registry.SetString(port, path, L"USBPrintPorts");
    }

    TempDirectory m_dir{L"usb"};
    RegistrySwitches m_registry;
    DeviceLock m_lock;
};

struct UsbCase {
    const char* name;
    std::string data;
    // Goes into the ticket and decides about the closing byte: 0 leaves it out, 1 adds it. The
    // leading byte is sent in both cases, even for an empty job.
    DWORD endOfJobByte;
    std::string expected;
};

// Uses WithParamInterface because UsbPortTest already derives from testing::Test; TestWithParam
// would bring in that base a second time and make it ambiguous.
class UsbFramingTest : public UsbPortTest, public ::testing::WithParamInterface<UsbCase> {};

TEST_P(UsbFramingTest, DeliveryIsFramedByEndOfJobBytes) {
    const UsbCase& c = GetParam();
    std::wstring portFile = m_dir.File(L"port.bin");
    MapPort(L"USB941", portFile);
    std::wstring path = m_dir.File(L"JOB.PRN");
    ASSERT_TRUE(WriteWholeFile(path, c.data));
    JobTicketPtr ticket = TicketRecord(4, L"USB941", c.endOfJobByte);

    CUSBPrintClass transport;
    EXPECT_EQ(S_OK, transport.PrintJob(ticket.get(), path.c_str(), m_lock.get()));
    EXPECT_TRUE(LockIsFree(m_lock.get()));
    EXPECT_EQ(c.expected, ReadWholeFile(portFile));
}

// A hex escape takes in as many hex digits as follow. "\x04PCL data" works because P isn't one;
// text starting with 0-9 or A-F would have to be split into a separate literal.
INSTANTIATE_TEST_SUITE_P(Framing, UsbFramingTest,
                         ::testing::Values(UsbCase{"EmptyJob", "", 0, "\x04"},
                                           UsbCase{"EmptyJobWithClosingByte", "", 1, "\x04\x04"},
                                           UsbCase{"Job", "PCL data", 0, "\x04PCL data"},
                                           UsbCase{"JobWithClosingByte", "PCL data", 1, "\x04PCL data\x04"}),
                         [](const ::testing::TestParamInfo<UsbCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(UsbPortTest, UnknownPortFailsAndLeavesEveryDeviceAlone) {
    std::wstring portFile = m_dir.File(L"port.bin");
    MapPort(L"USB941", portFile);
    std::wstring path = m_dir.File(L"JOB.PRN");
    ASSERT_TRUE(WriteWholeFile(path, "data"));
    JobTicketPtr ticket = TicketRecord(4, L"USB942");
    CUSBPrintClass transport;
    EXPECT_EQ(E_FAIL, transport.PrintJob(ticket.get(), path.c_str(), m_lock.get()));
    EXPECT_TRUE(LockIsFree(m_lock.get()));
    // The test never creates this file, so its absence shows that the transport didn't fall back
    // to another mapped port.
    EXPECT_FALSE(PathExists(portFile));
}

TEST_F(UsbPortTest, PortLookupIsCaseBlindAndAnsweredFromTheMap) {
    MapPort(L"USB943", L"\\\\.\\pipe\\somewhere");
    USBPrint port;
    // Nothing here creates that pipe, so success shows that the lookup reads the map without
    // opening the device.
    EXPECT_TRUE(port.ConnectToPort(L"usb943"));
    EXPECT_STREQ(L"\\\\.\\pipe\\somewhere", port.GetInterfaceName().GetString());
    // Uses the same object again on purpose: a failed lookup must clear the name left by the
    // earlier success, or a caller could write to the wrong device.
    EXPECT_FALSE(port.ConnectToPort(L"USB944"));
    EXPECT_TRUE(port.GetInterfaceName().IsEmpty());
    EXPECT_FALSE(port.ConnectToPort(L""));
}

// A named pipe stands in for the printer's device interface.
class PipePrinter {
public:
    // The pipe exists once the constructor returns, so a transport can open it at once. The thread
    // starts in the body, after the other members are initialised, because it uses m_stop and
    // m_received.
    PipePrinter(const std::wstring& name, bool reads)
        : m_pipe(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 4096,
                                  0, nullptr)) {
        m_thread = std::thread([this, reads] {
            // A client that connects between the creation of the pipe and this call makes it
            // return FALSE with ERROR_PIPE_CONNECTED, which still means connected.
            if (!ConnectNamedPipe(m_pipe.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
            if (!reads) {
                // Keeps the pipe open and unread, so its buffer fills and the sender's writes stop
                // completing.
                WaitForSingleObject(m_stop.get(), INFINITE);
                return;
            }
            char buffer[8192];
            DWORD got = 0;
            // Ends when ReadFile fails, which happens once the sender has closed its end and the
            // remaining bytes are read.
            while (ReadFile(m_pipe.get(), buffer, sizeof(buffer), &got, nullptr))
                m_received.append(buffer, got);
        });
    }
    ~PipePrinter() {
        // Frees a thread that waits without reading. The join has to come before the members go,
        // as the thread uses them.
        SetEvent(m_stop.get());
        DisconnectNamedPipe(m_pipe.get());
        if (m_thread.joinable()) m_thread.join();
    }
    // Waits for the sender to close the pipe, so call it after PrintJob. It can be called once per
    // object: a second join on the same thread throws.
    std::string Received() {
        m_thread.join();
        return m_received;
    }

private:
    UniqueFile m_pipe;
    UniqueHandle m_stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::string m_received;
    std::thread m_thread;
};

TEST_F(UsbPortTest, DataTheDriverIsStillWritingReachesThePortInOrder) {
    // The process id keeps test runs going on at the same time from meeting on one pipe name.
    std::wstring pipe = L"\\\\.\\pipe\\kspool-usb-" + std::to_wstring(GetCurrentProcessId());
    MapPort(L"USB945", pipe);
    PipePrinter printer(pipe, true);
    std::wstring path = m_dir.File(L"JOB.PRN");
    std::string data = TestPattern(120000, 5);
    std::thread writer = DriverFile::WriteSlowly(path, data, 9000, 15);
    JobTicketPtr ticket = TicketRecord(4, L"USB945", 1);

    CUSBPrintClass transport;
    EXPECT_EQ(S_OK, transport.PrintJob(ticket.get(), path.c_str(), m_lock.get()));
    writer.join();
    std::string received = printer.Received();
    // Two bytes more than the data: one before the job and, as the ticket's last argument is 1,
    // one after it.
    ASSERT_EQ(data.size() + 2, received.size());
    EXPECT_TRUE(received == "\x04" + data + "\x04");
}

TEST_F(UsbPortTest, PortThatStopsTakingDataFailsAfterTheStallBound) {
    std::wstring pipe = L"\\\\.\\pipe\\kspool-usb-stall-" + std::to_wstring(GetCurrentProcessId());
    MapPort(L"USB946", pipe);
    PipePrinter printer(pipe, false);
    std::wstring path = m_dir.File(L"JOB.PRN");
    // 8 MiB against a pipe buffer of 4096 bytes, so the writes have to stall long before the end
    // of the file.
    ASSERT_TRUE(WriteWholeFile(path, TestPattern(8 << 20)));
    JobTicketPtr ticket = TicketRecord(4, L"USB946");

    DeliveryLimits limits;
    limits.sendStallMs = 500;
    CUSBPrintClass transport(limits);
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(E_FAIL, transport.PrintJob(ticket.get(), path.c_str(), m_lock.get()));
    EXPECT_LT(MsSince(start), 10000u);
    EXPECT_TRUE(LockIsFree(m_lock.get()));
}

}  // namespace
