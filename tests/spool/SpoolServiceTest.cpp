/*
 * Runs a spool directory service, and single jobs taken out of it, against real files, registry
 * switches and simulated printers on loopback addresses. Service tests start the service on its
 * own thread, wait until it watches the directory, write a ticket and its data file, and then
 * judge by what the printer received, which files remain and when the service ended. Job tests
 * build the arguments a job needs and run it without a watcher, so what remains on disk is the
 * job's own doing. Fixtures reset the switches and own the temporary directory, while a scripted
 * spooler answers the status lookups. Most waits are shortened through the limits, and the idle
 * time chosen by a test has to outlast the steps it takes before the clean-up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <functional>
#include <optional>
#include <thread>

#include "FixedPath.h"
#include "JobFailureLog.h"
#include "PrintJob.h"
#include "SpoolJob.h"
#include "JobStateFile.h"
#include "ServiceStepObserver.h"
#include "SpoolService.h"
#include "support/DriverFile.h"
#include "support/PrinterSimulator.h"
#include "support/RecordingEventLog.h"
#include "support/RegistrySwitches.h"
#include "support/SpoolTestHelpers.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"

namespace {

// The spooler as a table: each lookup asks the script for the job's status, or for none.
class SpoolerDouble : public SpoolerJobSource {
public:
    // Without a script no lookup finds a job. The jobs in these tests take that as leave to
    // deliver at once, so a test needs a script only when the status matters to it.
    explicit SpoolerDouble(std::function<std::optional<DWORD>(int lookup)> script = {})
        : m_script(std::move(script)) {}

    // Lookups are numbered from 1, so a script can answer by position: "lookup <= 3" is paused
    // three times and then not. The job and level are noted even when the answer is that there is
    // no such job, and in that case the record is left as it came.
    bool GetJobRecord(HANDLE, DWORD jobId, DWORD level, std::vector<BYTE>& record) override {
        int lookup = ++m_lookups;
        if (lookup == 1) m_firstLookupAt = GetTickCount64();
        m_lastJobId = jobId;
        m_lastLevel = level;
        std::optional<DWORD> status = m_script ? m_script(lookup) : std::nullopt;
        if (!status) return false;
        // The buffer holds just the fixed structure, zeroed, so the string pointers inside it are
        // null. Only the id and the status can be relied on by whoever reads this record.
        record.assign(sizeof(JOB_INFO_1W), 0);
        auto* info = reinterpret_cast<JOB_INFO_1W*>(record.data());
        info->JobId = jobId;
        info->Status = *status;
        return true;
    }

    int Lookups() const { return m_lookups; }
    DWORD LastJobId() const { return m_lastJobId; }
    DWORD LastLevel() const { return m_lastLevel; }
    ULONGLONG FirstLookupAt() const { return m_firstLookupAt; }

private:
    // Called on whichever thread does the lookup, so anything a script captures and the test
    // changes meanwhile has to be atomic, as the paused flag of the switched-off watcher test is.
    std::function<std::optional<DWORD>(int)> m_script;
    // Atomic because job threads write these while the test thread polls them, and because two
    // services may share one double.
    std::atomic<int> m_lookups{0};
    std::atomic<DWORD> m_lastJobId{0}, m_lastLevel{0};
    std::atomic<ULONGLONG> m_firstLookupAt{0};
};

// Every switch at its default for the test, the machine's values put back afterwards.
class DefaultSwitches {
public:
    // A switch takes its default when its value is absent, hence deleting and not writing zeros. A
    // value left on the machine would change results: the message switch, for one, would leave a
    // job waiting behind a message box.
    DefaultSwitches() {
        for (const wchar_t* name :
             {SpoolSwitch::kProcessFiles, SpoolSwitch::kDelayCheckingStatus, SpoolSwitch::kShowMessage,
              SpoolSwitch::kDoNotDelete, SpoolSwitch::kDoNotClear, SpoolSwitch::kDataWaitSeconds})
            m_registry.Delete(name);
    }
    RegistrySwitches& Registry() { return m_registry; }

private:
    RegistrySwitches m_registry;
};

// Where the failure records of a test go: a recording event log and a log file in a folder of
// the test's own.
class TestFailureLog {
public:
    // The checks look for English phrases in the records, so the English texts have to be loaded
    // whatever the language of the machine.
    TestFailureLog() { LoadEnglishTexts(); }
    JobFailureLog& Log() { return m_log; }
    std::vector<RecordingEventLog::Record> Records() const { return m_events.Records(); }
    std::string LogFile() const { return ReadWholeFile(m_log.LogPath()); }

private:
    // The order of these three members matters: the log is built from the event log and the
    // folder's path, so it comes last and is destroyed first.
    RecordingEventLog m_events;
    TempDirectory m_folder{L"failure log"};
    JobFailureLog m_log{m_events, m_folder.Path().c_str()};
};

// A whole service run on a thread of the test.
class ServiceRun {
public:
    // For tests that do not look at failure records. They share one log, so a test that counts
    // records has to pass a log of its own instead.
    ServiceRun(const std::wstring& directory, const SpoolLimits& limits, SpoolerJobSource& source)
        : ServiceRun(directory, limits, source, SharedFailureLog()) {}
    ServiceRun(const std::wstring& directory, const SpoolLimits& limits, SpoolerJobSource& source,
               JobFailureLog& failureLog, ServiceStepObserver* observer = nullptr)
        : m_service(directory.c_str(), limits, source, failureLog, observer) {
        // Started in the constructor's body, when every member is already initialised, because the
        // new thread uses the service, the status and the ended flag straight away.
        m_thread.reset(CreateThread(nullptr, 0, &ServiceRun::ThreadProc, this, 0, nullptr));
    }
    // Waits without a limit, so the service is never destroyed while its thread is inside it, even
    // when a failed assertion leaves the test early. The spooler, log and observer handed in have
    // to be declared before the run, so that they outlive this wait.
    ~ServiceRun() {
        if (m_thread) WaitForSingleObject(m_thread.get(), INFINITE);
    }
    // Two waits in turn, each with the full timeout: first for the event to exist, then for it to
    // be signalled. The event's name carries no directory, so with two services running it cannot
    // tell which one is ready; those tests ask whether the directory is served instead.
    bool WaitReady(DWORD timeoutMs) {
        HANDLE ready = nullptr;
        WaitUntil(
            [&] {
                // The event is opened and not created here, so a handle proves that the service
                // thread has got as far as making it. The assignment keeps the handle for the
                // second wait; after a timeout it is still null.
                return (ready = OpenEventW(SYNCHRONIZE, FALSE, SpoolService::ReadyEventName())) != nullptr;
            },
            timeoutMs, 5);
        if (!ready) return false;
        bool signalled = WaitForSingleObject(ready, timeoutMs) == WAIT_OBJECT_0;
        CloseHandle(ready);
        return signalled;
    }
    bool WaitEnded(DWORD timeoutMs) {
        return WaitUntil([&] { return m_ended.load(); }, timeoutMs);
    }
    bool Ended() const { return m_ended; }
    int Status() const { return m_status; }
    // Holds the watcher still, as a busy machine would, while the directory changes.
    void Suspend() { SuspendThread(m_thread.get()); }
    // Each Suspend needs its Resume before the test can return. The destructor waits for the
    // thread without a limit, and a thread still suspended would never end.
    void Resume() { ResumeThread(m_thread.get()); }

    // Built at the first call and kept until the program ends, so its temporary folder and records
    // outlive each service run that writes to them.
    static JobFailureLog& SharedFailureLog() {
        static TestFailureLog log;
        return log.Log();
    }

private:
    static DWORD WINAPI ThreadProc(void* self) {
        auto* run = static_cast<ServiceRun*>(self);
        // The status is stored before the flag is raised. Whoever has seen the flag through
        // WaitEnded or Ended therefore reads the real result from Status and not the initial -1.
        run->m_status = run->m_service.Run();
        run->m_ended = true;
        return 0;
    }

    SpoolService m_service;
    std::atomic<bool> m_ended{false};
    // Starts at -1 so that a service that has not returned cannot pass for one that returned 0,
    // the result the tests expect.
    std::atomic<int> m_status{-1};
    UniqueHandle m_thread;
};

// Changes the idle time alone. It serves two ends in a test: it has to be long enough that the
// clean-up does not interfere with the steps before it, and short enough that the service ends
// within the test's wait.
SpoolLimits QuickLimits(DWORD idleMs) {
    SpoolLimits limits;
    limits.idleMs = idleMs;
    return limits;
}

// Kind 1 is the kind these tests deliver to a printer simulator. With an empty address the job
// fails at once, which is a quick way to get a job that is not delivered.
TicketSpec RawJobTo(const wchar_t* address) {
    TicketSpec spec;
    spec.transportKind = 1;
    spec.destination = address;
    return spec;
}

// ---- paths and names ----

struct TicketPathCase {
    const char* name;
    std::wstring directory;
    std::wstring fileName;
    // The length handed over with the name, in UTF-16 units. It may stop short of the name's
    // terminator, as with g.TKTX and 5, which gives g.TKT, or reach past a NUL inside the name, as
    // with f.TKT and 10.
    size_t units;
    std::wstring expectedPath;
    bool isTicket;
};

std::vector<TicketPathCase> TicketPathCases() {
    // Three units for the drive and 247 more make 250. With a separator that is 251, which leaves
    // 8 units for the name before the limit of 259: "abcd.TKTrest" is cut to "abcd.TKT" and counts
    // as a ticket, while "abcdefgh.TKT" is cut to "abcdefgh" and does not.
    std::wstring longDir = L"C:\\" + std::wstring(247, L'd');  // 250 units
    return {
        {"WithoutTrailingSeparator", L"C:\\spool", L"a.TKT", 5, L"C:\\spool\\a.TKT", true},
        {"WithTrailingSeparator", L"C:\\spool\\", L"a.TKT", 5, L"C:\\spool\\a.TKT", true},
        {"LowerCaseSuffix", L"C:\\spool", L"b.tkt", 5, L"C:\\spool\\b.tkt", true},
        {"MixedCaseSuffix", L"C:\\spool", L"c.TkT", 5, L"C:\\spool\\c.TkT", true},
        {"DataFile", L"C:\\spool", L"d.PRN", 5, L"C:\\spool\\d.PRN", false},
        {"SuffixFollowedByMore", L"C:\\spool", L"e.tktx", 6, L"C:\\spool\\e.tktx", false},
        {"NameStopsAtNul", L"C:\\spool", std::wstring(L"f.TKT\0junk", 10), 10, L"C:\\spool\\f.TKT", true},
        {"NameStopsAtItsLength", L"C:\\spool", L"g.TKTX", 5, L"C:\\spool\\g.TKT", true},
        {"CutAt259EndsInSuffix", longDir, L"abcd.TKTrest", 12, longDir + L"\\abcd.TKT", true},
        {"CutAt259EndsElsewhere", longDir, L"abcdefgh.TKT", 12, longDir + L"\\abcdefgh", false},
    };
}

class TicketPathTest : public ::testing::TestWithParam<TicketPathCase> {};

TEST_P(TicketPathTest, PathHasOneSeparatorAndTheSuffixDecides) {
    const TicketPathCase& c = GetParam();
    FixedPath path;
    // The decision is made on the path as built, after any cut, and the path is filled in for
    // names that are not tickets too. That is why both are checked for each row.
    EXPECT_EQ(c.isTicket,
              SpoolService::BuildTicketPath(c.directory.c_str(), c.fileName.c_str(), c.units, path));
    EXPECT_EQ(c.expectedPath, std::wstring(path));
    // 259 units and the terminator make 260, the classic Windows limit for a path.
    EXPECT_LE(wcslen(path), 259u);
}

INSTANTIATE_TEST_SUITE_P(Names, TicketPathTest, ::testing::ValuesIn(TicketPathCases()),
                         [](const ::testing::TestParamInfo<TicketPathCase>& info) {
                             return std::string(info.param.name);
                         });

// A backslash in the name of a kernel object separates a namespace from the name, so a directory
// cannot go in as it stands. A trailing separator becomes a trailing underscore, which means two
// spellings of one directory get two different mutexes and do not exclude each other.
TEST(SpoolNamesTest, InstanceMutexNameCarriesTheDirectoryWithUnderscores) {
    EXPECT_STREQ(L"2E552509-BB51-4871-ADD5-AB831FBDDB3F_C:_spool_job",
                 SpoolService::InstanceMutexName(L"C:\\spool\\job").GetString());
    EXPECT_STREQ(L"2E552509-BB51-4871-ADD5-AB831FBDDB3F_C:_spool_job_",
                 SpoolService::InstanceMutexName(L"C:\\spool\\job\\").GetString());
}

// The cut goes by length and not by the suffix's case: "job1.tkt" loses its last four units and
// gains ".PRN". It relies on the caller having checked that the name ends in a ticket suffix.
TEST(SpoolNamesTest, DataFileReplacesTheLastFourUnits) {
    FixedPath data;
    DataFilePathOf(L"C:\\spool\\job1.tkt", data);
    EXPECT_STREQ(L"C:\\spool\\job1.PRN", data);
}

// ---- the service ----

class SpoolServiceTest : public ::testing::Test {
protected:
    // Destroyed in reverse order, so the switches go back last, after the directory is gone. A run
    // declared in a test body has already been waited for by then, and no service is left to see
    // the changes.
    DefaultSwitches m_switches;
    TempDirectory m_dir{L"service"};
    SpoolerDouble m_spooler;
};

TEST_F(SpoolServiceTest, NewFilesWithATicketNameStartJobsAndNothingElseDoes) {
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"keep.txt"), "not a job"));
    // 1500 ms has to cover everything up to the check of the files that start no job. The clean-up
    // after it would remove six.TKT and four.PRN and spoil that check.
    ServiceRun run(m_dir.Path(), QuickLimits(1500), m_spooler);
    ASSERT_TRUE(run.WaitReady(5000));

    for (const wchar_t* name : {L"one.tkt", L"two.TkT", L"three.TKT"}) {
        std::wstring base = m_dir.File(name);
        ASSERT_TRUE(WriteTicket(base, TicketSpec()));
        // The base keeps the ticket's own spelling, so "two.TkT" gets "two.PRN": the last four
        // units are replaced whatever their case.
        ASSERT_TRUE(WriteWholeFile(base.substr(0, base.size() - 4) + L".PRN", "data"));
    }
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"four.PRN"), "data without ticket"));
    // Two near misses, each with its data file so that a job, if started, would have something to
    // delete: a suffix with one more letter, and a file that gets its ticket name by a rename.
    // Only a newly created file with the right name starts a job.
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"five.PRN"), "data"));
    ASSERT_TRUE(WriteTicket(m_dir.File(L"five.tktx"), TicketSpec()));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"six.PRN"), "data"));
    ASSERT_TRUE(WriteTicket(m_dir.File(L"six.tmp"), TicketSpec()));
    ASSERT_TRUE(MoveFileW(m_dir.File(L"six.tmp").c_str(), m_dir.File(L"six.TKT").c_str()));

    // Each started job fails at once (no address) and deletes its two files.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return !PathExists(m_dir.File(L"one.tkt")) && !PathExists(m_dir.File(L"two.TkT")) &&
                   !PathExists(m_dir.File(L"three.TKT"));
        },
        5000));
    EXPECT_FALSE(run.Ended());  // the jobs removed them, not the clean-up
    // Time for a wrongly started job to remove its files. Without the pause the checks below could
    // pass merely because they came too early.
    Sleep(300);
    EXPECT_TRUE(PathExists(m_dir.File(L"four.PRN")));
    EXPECT_TRUE(PathExists(m_dir.File(L"five.tktx")));
    EXPECT_TRUE(PathExists(m_dir.File(L"five.PRN")));
    EXPECT_TRUE(PathExists(m_dir.File(L"six.TKT")));
    EXPECT_TRUE(PathExists(m_dir.File(L"six.PRN")));

    // The end clears tickets and data files and nothing else.
    ASSERT_TRUE(run.WaitEnded(10000));
    EXPECT_EQ(0, run.Status());
    EXPECT_FALSE(PathExists(m_dir.File(L"six.TKT")));
    EXPECT_FALSE(PathExists(m_dir.File(L"four.PRN")));
    EXPECT_TRUE(PathExists(m_dir.File(L"keep.txt")));
}

class SpoolDirectoryFormTest : public SpoolServiceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SpoolDirectoryFormTest, JobIsDeliveredAndDeletedWithOrWithoutTrailingSeparator) {
    bool trailing = GetParam();
    // Each form has its own loopback address, so a late connection from one cannot reach the
    // printer of the other.
    const char* address = trailing ? "127.0.44.21" : "127.0.44.20";
    std::wstring wideAddress(address, address + strlen(address));
    PrinterSimulator printer(address);
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    // The ticket path is built from the directory as given here, so this is the case where a
    // doubled or missing separator would make the job look for its files in the wrong place.
    ServiceRun run(m_dir.Path() + (trailing ? L"\\" : L""), QuickLimits(1500), m_spooler);
    ASSERT_TRUE(run.WaitReady(5000));

    std::string data = TestPattern(70000);
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), RawJobTo(wideAddress.c_str())));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"JOB.PRN"), data));
    ASSERT_TRUE(printer.WaitForJobs(1, 10000));
    // Compared inside EXPECT_TRUE, so a mismatch does not print 70000 bytes twice.
    EXPECT_TRUE(printer.Received() == data);
    // The printer has the data before the job thread gets to deleting, so the files are waited for
    // and not checked at once.
    EXPECT_TRUE(WaitUntil(
        [&] { return !PathExists(m_dir.File(L"JOB.TKT")) && !PathExists(m_dir.File(L"JOB.PRN")); }, 3000));
    EXPECT_TRUE(run.WaitEnded(10000));
}

INSTANTIATE_TEST_SUITE_P(Forms, SpoolDirectoryFormTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "TrailingSeparator" : "NoTrailingSeparator");
                         });

TEST_F(SpoolServiceTest, EndsAfterTheIdleTimeAndClearsTheDirectory) {
    ASSERT_TRUE(WriteTicket(m_dir.File(L"old.TKT"), TicketSpec()));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"old.PRN"), "data"));
    // Sets the ticket back in time, so that it looks like one left by an earlier run.
    ASSERT_TRUE(MakeOlder(m_dir.File(L"old.TKT")));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"keep.txt"), "other"));
    // Taken before the service exists, so the time its thread needs to start can only lengthen the
    // measured span.
    ULONGLONG start = GetTickCount64();
    ServiceRun run(m_dir.Path(), QuickLimits(800), m_spooler);
    ASSERT_TRUE(run.WaitEnded(10000));
    // 10 ms less than the idle time, because the tick count moves in steps of about 10 to 16 ms
    // and may make the span look slightly shorter than it was.
    EXPECT_GE(MsSince(start), 790u);
    EXPECT_EQ(0, run.Status());
    EXPECT_FALSE(PathExists(m_dir.File(L"old.TKT")));
    EXPECT_FALSE(PathExists(m_dir.File(L"old.PRN")));
    EXPECT_TRUE(PathExists(m_dir.File(L"keep.txt")));
}

TEST_F(SpoolServiceTest, DirectoryThatCannotBeOpenedEndsAfterTheIdleTime) {
    // The parent is missing as well as the directory itself, so opening it has to fail. The last
    // check shows that the service does not create it either.
    std::wstring missing = m_dir.File(L"missing\\deeper");
    ULONGLONG start = GetTickCount64();
    ServiceRun run(missing, QuickLimits(600), m_spooler);
    EXPECT_TRUE(run.WaitReady(5000));  // signalled all the same: the driver must not wait for ever
    ASSERT_TRUE(run.WaitEnded(10000));
    EXPECT_GE(MsSince(start), 590u);
    EXPECT_EQ(0, run.Status());
    EXPECT_FALSE(PathExists(missing));
}

TEST_F(SpoolServiceTest, DoNotClearRSDSpoolDirectoryKeepsTicketsAndDataAtTheEnd) {
    m_switches.Registry().SetDword(SpoolSwitch::kDoNotClear, 1);
    // Left by an earlier run, of a kind without a transport: refused, and kept.
    TicketSpec refused;
    // A kind that is refused is needed here. A job of kind 1 deletes its own files when it is
    // delivered or fails, and would leave nothing by which to judge the clean-up.
    refused.transportKind = 2;
    ASSERT_TRUE(WriteTicket(m_dir.File(L"old.TKT"), refused));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"old.PRN"), "data"));
    ASSERT_TRUE(MakeOlder(m_dir.File(L"old.TKT")));
    ServiceRun run(m_dir.Path(), QuickLimits(500), m_spooler);
    ASSERT_TRUE(run.WaitEnded(10000));
    EXPECT_TRUE(PathExists(m_dir.File(L"old.TKT")));
    EXPECT_TRUE(PathExists(m_dir.File(L"old.PRN")));
}

TEST_F(SpoolServiceTest, SwitchedOffWatcherEndsAtItsNextWakeUpAfterRunningJobsFinish) {
    std::atomic<bool> paused{true};
    // Hides nothing of the fixture: this double replaces m_spooler for the run, and its script
    // reads the flag anew at each lookup, so clearing the flag resumes the job.
    SpoolerDouble spooler([&](int) { return std::optional<DWORD>(paused ? JOB_STATUS_PAUSED : 0); });
    PrinterSimulator printer("127.0.44.22");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    // An idle time of a minute, far beyond the ten seconds waited at the end. If the service ends
    // within those, it was the switch and not the idle time that ended it.
    ServiceRun run(m_dir.Path(), QuickLimits(60000), spooler);
    ASSERT_TRUE(run.WaitReady(5000));
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), RawJobTo(L"127.0.44.22")));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"JOB.PRN"), "paused job"));
    // A second lookup proves that the job has been found paused once and is now waiting. Switching
    // off earlier might catch the watcher before it had started the job at all.
    ASSERT_TRUE(WaitUntil([&] { return spooler.Lookups() >= 2; }, 5000));

    m_switches.Registry().SetDword(SpoolSwitch::kProcessFiles, 0);
    // Changing the registry does not wake the watcher; a change of a file name in the directory
    // does, and the switch is looked at then. The file needs no ticket name for that.
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"wake.txt"), "a file-name change"));
    // The watcher has ended, but the paused job holds the shutdown.
    Sleep(800);
    EXPECT_FALSE(run.Ended());
    // From the next lookup on the job is no longer paused. It delivers, deletes its files, and
    // only then can the service return.
    paused = false;
    ASSERT_TRUE(run.WaitEnded(10000));
    EXPECT_EQ("paused job", printer.Received());
    EXPECT_FALSE(PathExists(m_dir.File(L"JOB.TKT")));
}

TEST_F(SpoolServiceTest, SecondServiceForTheSameDirectoryEndsAtOnceAnotherDirectoryRunsBeside) {
    ServiceRun first(m_dir.Path(), QuickLimits(2500), m_spooler);
    ASSERT_TRUE(first.WaitReady(5000));

    // Run on the test's own thread, so the call returns only when the second service has ended.
    // With an idle time of 2500 ms, returning within 500 ms shows that it never began to watch.
    SpoolService second(m_dir.Path().c_str(), QuickLimits(2500), m_spooler, ServiceRun::SharedFailureLog());
    ULONGLONG start = GetTickCount64();
    EXPECT_EQ(0, second.Run());
    EXPECT_LT(MsSince(start), 500u);
    EXPECT_TRUE(WaitUntilServing(m_dir.Path(), 3000));  // the first one still serves

    // The mutex name is made from the directory, so a service for another one is not held off.
    // Both have to be serving at the same moment for this to mean anything, hence the check that
    // it has not ended.
    TempDirectory other(L"service-other");
    ServiceRun beside(other.Path(), QuickLimits(2500), m_spooler);
    EXPECT_TRUE(WaitUntilServing(other.Path(), 3000));
    EXPECT_FALSE(beside.Ended());
    EXPECT_TRUE(first.WaitEnded(10000));
    EXPECT_TRUE(beside.WaitEnded(10000));
}

TEST_F(SpoolServiceTest, KindsWithoutATransportLeaveTheirFilesForTheCleanUp) {
    PrinterSimulator printer("127.0.44.23");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    ServiceRun run(m_dir.Path(), QuickLimits(2000), m_spooler);
    ASSERT_TRUE(run.WaitReady(5000));

    std::vector<std::wstring> names;
    for (DWORD kind : {2u, 3u, 5u}) {
        // The address is a real one with a listening printer, so a job wrongly sent over the
        // network would show up as a connection.
        TicketSpec spec = RawJobTo(L"127.0.44.23");
        spec.transportKind = kind;
        std::wstring name = L"kind" + std::to_wstring(kind);
        ASSERT_TRUE(WriteTicket(m_dir.File(name + L".TKT"), spec));
        ASSERT_TRUE(WriteWholeFile(m_dir.File(name + L".PRN"), "data"));
        names.push_back(name);
    }
    // A ticket of an unknown layout reads as all zero: transport kind 0.
    TicketSpec broken = RawJobTo(L"127.0.44.23");
    // A layout mark that the reader does not know. The address in the ticket is valid, so zero
    // connections later also shows that nothing of it was used.
    broken.layoutMark = 7;
    ASSERT_TRUE(WriteTicket(m_dir.File(L"broken.TKT"), broken));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"broken.PRN"), "data"));
    names.push_back(L"broken");

    // Longer than a job needs to delete its files, and well under the idle time of 2000 ms, so the
    // files seen here have survived their jobs and have not yet met the clean-up.
    Sleep(1200);
    for (const std::wstring& name : names) {
        EXPECT_TRUE(PathExists(m_dir.File(name + L".TKT")));
        EXPECT_TRUE(PathExists(m_dir.File(name + L".PRN")));
    }
    ASSERT_TRUE(run.WaitEnded(10000));
    EXPECT_EQ(0, printer.Connections());
    for (const std::wstring& name : names) EXPECT_FALSE(PathExists(m_dir.File(name + L".TKT")));
}

TEST_F(SpoolServiceTest, BurstOfTicketsThatOverflowsTheChangeBufferLosesNoJob) {
    // Only the jobs may remove the tickets, not the clean-up at the end.
    m_switches.Registry().SetDword(SpoolSwitch::kDoNotClear, 1);
    ServiceRun run(m_dir.Path(), QuickLimits(3000), m_spooler);
    ASSERT_TRUE(run.WaitReady(5000));
    // Long names: a few dozen records fill the 4096-byte change buffer.
    std::wstring stem(150, L'n');
    const int kJobs = 150;
    run.Suspend();
    for (int i = 0; i < kJobs; ++i) {
        std::wstring base = stem + std::to_wstring(1000 + i);
        // Not a fatal assertion: that would leave the test with the watcher still suspended, and
        // the run's destructor would then wait for ever.
        if (!WriteQuickJob(m_dir.Path(), base)) ADD_FAILURE() << i;
    }
    run.Resume();
    // An empty directory listing is the proof that each ticket got its job, because a job without
    // an address still deletes its files.
    EXPECT_TRUE(WaitUntil([&] { return !AnyTicketLeft(m_dir.Path()); }, 30000, 100));
    EXPECT_TRUE(run.WaitEnded(20000));
    EXPECT_FALSE(PathExists(m_dir.File(stem + L"1000.TKT")));
}

TEST_F(SpoolServiceTest, DoNotDeleteRSDSpoolFilesKeepsTheJobFilesAfterDelivery) {
    m_switches.Registry().SetDword(SpoolSwitch::kDoNotDelete, 1);
    PrinterSimulator printer("127.0.44.24");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    ServiceRun run(m_dir.Path(), QuickLimits(2500), m_spooler);
    ASSERT_TRUE(run.WaitReady(5000));
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), RawJobTo(L"127.0.44.24")));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"JOB.PRN"), "kept"));
    ASSERT_TRUE(printer.WaitForJobs(1, 10000));
    // Gives the job time to delete, had it been going to. The check has to come before the idle
    // time is over: only the job's own deletion is switched off here, not the clean-up at the end.
    Sleep(300);
    EXPECT_EQ("kept", printer.Received());
    EXPECT_TRUE(PathExists(m_dir.File(L"JOB.TKT")));
    EXPECT_TRUE(PathExists(m_dir.File(L"JOB.PRN")));
    EXPECT_TRUE(run.WaitEnded(10000));
}

TEST_F(SpoolServiceTest, DelayCheckingRVDJobStatusDelaysTheStatusLookup) {
    // In milliseconds. The job waits this long before it asks the spooler for the first time.
    m_switches.Registry().SetDword(SpoolSwitch::kDelayCheckingStatus, 1200);
    ServiceRun run(m_dir.Path(), QuickLimits(2500), m_spooler);
    ASSERT_TRUE(run.WaitReady(5000));
    // Taken before the ticket is written, so the span includes the time until the watcher notices
    // it. The 50 ms allowed below the setting make room for the coarse tick count.
    ULONGLONG written = GetTickCount64();
    ASSERT_TRUE(WriteQuickJob(m_dir.Path(), L"JOB"));
    ASSERT_TRUE(WaitUntil([&] { return m_spooler.Lookups() >= 1; }, 5000));
    EXPECT_GE(m_spooler.FirstLookupAt() - written, 1150u);
    EXPECT_TRUE(run.WaitEnded(10000));
}

TEST_F(SpoolServiceTest, RestartDeliversTicketsWrittenBeforeTheWatchButNotJobsKeptAfterDelivery) {
    // Both switches are needed to keep a delivered job: one stops the job from deleting its files,
    // the other stops the clean-up from doing so when the service ends.
    m_switches.Registry().SetDword(SpoolSwitch::kDoNotClear, 1);
    m_switches.Registry().SetDword(SpoolSwitch::kDoNotDelete, 1);
    PrinterSimulator printer("127.0.44.25");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    {
        // Delivered and kept by the switches that keep job files.
        ServiceRun first(m_dir.Path(), QuickLimits(800), m_spooler);
        ASSERT_TRUE(first.WaitReady(5000));
        ASSERT_TRUE(WriteTicket(m_dir.File(L"KEPT.TKT"), RawJobTo(L"127.0.44.25")));
        ASSERT_TRUE(WriteWholeFile(m_dir.File(L"KEPT.PRN"), "printed before"));
        ASSERT_TRUE(first.WaitEnded(10000));
    }
    ASSERT_EQ("printed before", printer.Received());
    // The next process starts; its driver writes a job before the watch is armed.
    ASSERT_TRUE(WriteTicket(m_dir.File(L"EARLY.TKT"), RawJobTo(L"127.0.44.25")));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"EARLY.PRN"), ", written before the watch"));

    ServiceRun run(m_dir.Path(), QuickLimits(800), m_spooler);
    // The simulator counts from its own start, so the 2 includes the job of the first run.
    ASSERT_TRUE(printer.WaitForJobs(2, 10000));
    ASSERT_TRUE(run.WaitEnded(10000));
    EXPECT_EQ("printed before, written before the watch", printer.Received());
    // One connection for each job. A third would mean that KEPT was sent again, even if the
    // received text happened not to show it.
    EXPECT_EQ(2, printer.Connections());
    EXPECT_TRUE(PathExists(m_dir.File(L"KEPT.TKT")));
    EXPECT_TRUE(PathExists(m_dir.File(L"KEPT.PRN")));
}

TEST_F(SpoolServiceTest, JobThatIsNotDeliveredIsRecordedOnceAndADeliveredOneNot) {
    TestFailureLog failures;
    PrinterSimulator printer("127.0.44.26");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    // A log of its own, because the shared one also gathers the failures of other tests and would
    // upset the count of one.
    ServiceRun run(m_dir.Path(), QuickLimits(2500), m_spooler, failures.Log());
    ASSERT_TRUE(run.WaitReady(5000));
    TicketSpec good = RawJobTo(L"127.0.44.26");
    good.documentName = L"delivered.pdf";
    ASSERT_TRUE(WriteTicket(m_dir.File(L"GOOD.TKT"), good));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"GOOD.PRN"), "delivered"));
    TicketSpec lost = RawJobTo(L"");
    lost.documentName = L"lost.pdf";
    ASSERT_TRUE(WriteTicket(m_dir.File(L"LOST.TKT"), lost));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"LOST.PRN"), "lost"));
    // The records are read only after the service has returned, when no job can add another one.
    ASSERT_TRUE(run.WaitEnded(15000));

    EXPECT_EQ("delivered", printer.Received());
    std::vector<RecordingEventLog::Record> records = failures.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(L"kspool", records[0].source);
    EXPECT_EQ(EVENTLOG_ERROR_TYPE, records[0].type);
    EXPECT_NE(std::wstring::npos, records[0].text.find(L"Document: lost.pdf"));
    EXPECT_NE(std::wstring::npos, records[0].text.find(L"The job names no printer address."));
    std::string file = failures.LogFile();
    // Each entry ends with one line feed, so counting line feeds counts entries.
    EXPECT_EQ(1, std::count(file.begin(), file.end(), '\n'));
    EXPECT_NE(std::string::npos, file.find("lost.pdf"));
    EXPECT_EQ(std::string::npos, file.find("delivered.pdf"));
}

// A job that stalls at its printer for longer than the idle time keeps the directory watched: a
// ticket written meanwhile for another printer gets its job and is delivered after the stalled
// one, whether the end clears the directory or keeps it.
struct StalledJobCase {
    const char* name;
    bool doNotClear;
    const char* stalledAddress;
    const char* otherAddress;
};

// Found by GoogleTest through the argument's type. Without it a failing or listed case would be
// printed as the raw bytes of the structure, pointers included.
void PrintTo(const StalledJobCase& c, std::ostream* os) { *os << c.name; }

class SpoolStalledJobTest : public SpoolServiceTest, public ::testing::WithParamInterface<StalledJobCase> {};

TEST_P(SpoolStalledJobTest, TicketWrittenWhileAJobStallsBeyondTheIdleTimeIsDelivered) {
    const StalledJobCase& c = GetParam();
    if (c.doNotClear) m_switches.Registry().SetDword(SpoolSwitch::kDoNotClear, 1);
    PrinterOptions stopsReading;
    // The printer accepts the connection and then takes no data until ResumeReading is called, so
    // the job is held without any error.
    stopsReading.behaviour = PrinterBehaviour::StopsReading;
    PrinterSimulator stalled(c.stalledAddress, stopsReading);
    PrinterSimulator other(c.otherAddress);
    ASSERT_TRUE(stalled.WaitUntilListening(5000));
    ASSERT_TRUE(other.WaitUntilListening(5000));
    // Shared by the service and by the pause below, so that the stall stays at three idle times if
    // this value changes.
    const DWORD kIdleMs = 700;
    ServiceRun run(m_dir.Path(), QuickLimits(kIdleMs), m_spooler);
    ASSERT_TRUE(run.WaitReady(5000));

    auto address = [](const char* text) { return std::wstring(text, text + strlen(text)); };
    // Different lengths and different patterns, so data sent to the wrong printer cannot pass the
    // comparison.
    std::string first = TestPattern(60000, 5), second = TestPattern(50000, 6);
    ASSERT_TRUE(WriteTicket(m_dir.File(L"FIRST.TKT"), RawJobTo(address(c.stalledAddress).c_str())));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"FIRST.PRN"), first));
    // A connection shows that the first job has reached its printer. Counting idle times from
    // before that point would not prove that it is the stalled job that keeps the service alive.
    ASSERT_TRUE(WaitUntil([&] { return stalled.Connections() == 1; }, 5000));
    // No file name changes for three idle times while the printer takes nothing.
    Sleep(3 * kIdleMs);
    ASSERT_TRUE(WriteTicket(m_dir.File(L"SECOND.TKT"), RawJobTo(address(c.otherAddress).c_str())));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"SECOND.PRN"), second));
    // The second ticket is written and noticed while the first printer is still stalled; resuming
    // at once would test two ordinary jobs in a row.
    Sleep(300);
    stalled.ResumeReading();

    ASSERT_TRUE(stalled.WaitForJobs(1, 10000));
    EXPECT_TRUE(stalled.Received() == first);
    ASSERT_TRUE(other.WaitForJobs(1, 10000));
    EXPECT_TRUE(other.Received() == second);
    EXPECT_TRUE(WaitUntil([&] { return !PathExists(m_dir.File(L"SECOND.TKT")); }, 3000));
    ASSERT_TRUE(run.WaitEnded(10000));
}

INSTANTIATE_TEST_SUITE_P(Ends, SpoolStalledJobTest,
                         ::testing::Values(StalledJobCase{"ClearingTheDirectory", false, "127.0.44.27", "127.0.44.28"},
                                           StalledJobCase{"KeepingTheDirectory", true, "127.0.44.29", "127.0.44.38"}),
                         [](const ::testing::TestParamInfo<StalledJobCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- one job, driven directly ----

class SpoolJobTest : public ::testing::Test {
protected:
    // Runs the job on the calling thread and returns when it is over. There is no clean-up here,
    // so a file "left for the clean-up" is simply still there afterwards. The arguments hold
    // pointers to the limits, the spooler and the log, all of which live until the call returns.
    void RunJob(SpoolerJobSource& spooler, const SpoolLimits& limits = SpoolLimits()) {
        JobThreadArgs args{};
        // Only the path is handed over. The ticket need not be complete when the job starts, which
        // the test with the slow driver makes use of.
        FixedPathCopy(args.ticketPath, m_dir.File(L"JOB.TKT").c_str());
        args.deviceLock = m_lock.get();
        args.limits = &limits;
        args.jobSource = &spooler;
        args.failureLog = &m_failures.Log();
        SpoolJob job(args);
        job.Run();
    }
    bool JobFilesExist() const {
        return PathExists(m_dir.File(L"JOB.TKT")) && PathExists(m_dir.File(L"JOB.PRN"));
    }

    DefaultSwitches m_switches;
    TempDirectory m_dir{L"job"};
    // Created without an owner, so that the job can take it on whatever thread RunJob is called.
    UniqueHandle m_lock{CreateMutexW(nullptr, FALSE, nullptr)};
    TestFailureLog m_failures;
};

TEST_F(SpoolJobTest, PausedJobWaitsUntilResumed) {
    SpoolerDouble spooler(
        [](int lookup) { return std::optional<DWORD>(lookup <= 3 ? JOB_STATUS_PAUSED : 0); });
    PrinterSimulator printer("127.0.44.30");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), RawJobTo(L"127.0.44.30")));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"JOB.PRN"), "resumed"));
    ULONGLONG start = GetTickCount64();
    RunJob(spooler);
    // Lookups 1 to 3 answer paused and each costs one wait; the fourth answers 0 and the job goes
    // on. That gives 3 x 500 = 1500 ms and exactly four lookups.
    EXPECT_GE(MsSince(start), 1500u);  // three pauses of 500 ms
    EXPECT_EQ(4, spooler.Lookups());
    EXPECT_EQ("resumed", printer.Received());
    EXPECT_FALSE(PathExists(m_dir.File(L"JOB.TKT")));
    EXPECT_FALSE(PathExists(m_dir.File(L"JOB.PRN")));
}

TEST_F(SpoolJobTest, PausedJobRemovedFromTheSpoolerIsDelivered) {
    // Once the spooler no longer knows the job, nobody can resume it any more. Going on waiting
    // would hold it until the bound, so the job is delivered instead.
    SpoolerDouble spooler(
        [](int lookup) { return lookup == 1 ? std::optional<DWORD>(JOB_STATUS_PAUSED) : std::nullopt; });
    PrinterSimulator printer("127.0.44.31");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    TicketSpec spec = RawJobTo(L"127.0.44.31");
    spec.jobId = 4711;
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), spec));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"JOB.PRN"), "gone from spooler"));
    RunJob(spooler);
    EXPECT_EQ(4711u, spooler.LastJobId());
    // The double fills a level 1 structure. A request for another level would be read as a
    // different layout.
    EXPECT_EQ(1u, spooler.LastLevel());
    EXPECT_EQ("gone from spooler", printer.Received());
}

TEST_F(SpoolJobTest, PausedJobWhoseTicketVanishesIsDrainedAndLeftForTheCleanUp) {
    SpoolerDouble spooler([](int) { return std::optional<DWORD>(JOB_STATUS_PAUSED); });
    PrinterSimulator printer("127.0.44.32");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), RawJobTo(L"127.0.44.32")));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"JOB.PRN"), "cancelled"));
    // Deletes the ticket while the job is still waiting in its pause. The thread is joined before
    // the checks, since destroying a joinable thread would end the whole program.
    std::thread cancel([&] {
        Sleep(700);
        DeleteFileW(m_dir.File(L"JOB.TKT").c_str());
    });
    ULONGLONG start = GetTickCount64();
    RunJob(spooler);
    cancel.join();
    // No shorter bound is set for paused jobs in this test, so an end this early comes from
    // noticing that the ticket is gone.
    EXPECT_LT(MsSince(start), 4000u);
    EXPECT_EQ(0, printer.Connections());
    EXPECT_TRUE(PathExists(m_dir.File(L"JOB.PRN")));
}

TEST_F(SpoolJobTest, JobPausedBeyondTheBoundIsDrainedAndLeftForTheCleanUp) {
    SpoolerDouble spooler([](int) { return std::optional<DWORD>(JOB_STATUS_PAUSED); });
    PrinterSimulator printer("127.0.44.33");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), RawJobTo(L"127.0.44.33")));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"JOB.PRN"), "stays paused"));
    SpoolLimits limits;
    // The bound on the whole time a job may stay paused. Unlike a job whose data never arrives,
    // this one keeps both its files when it is given up.
    limits.pausedJobMs = 1200;
    ULONGLONG start = GetTickCount64();
    RunJob(spooler, limits);
    EXPECT_GE(MsSince(start), 1200u);
    EXPECT_LT(MsSince(start), 5000u);
    EXPECT_EQ(0, printer.Connections());
    EXPECT_TRUE(JobFilesExist());
}

TEST_F(SpoolJobTest, DataFileThatNeverAppearsEndsTheJobAfterTheBound) {
    SpoolerDouble spooler;
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), RawJobTo(L"127.0.44.34")));
    SpoolLimits limits;
    // No data file is written at all. After 400 ms the job stops waiting, records the failure and
    // removes its ticket, and no state file may stay behind either.
    limits.dataFileWaitMs = 400;
    ULONGLONG start = GetTickCount64();
    RunJob(spooler, limits);
    EXPECT_GE(MsSince(start), 400u);
    EXPECT_LT(MsSince(start), 3000u);
    // Logged and removed instead of waited for at every start.
    EXPECT_FALSE(PathExists(m_dir.File(L"JOB.TKT")));
    EXPECT_FALSE(PathExists(m_dir.File(L"JOB.KSJ")));
    std::vector<RecordingEventLog::Record> records = m_failures.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_NE(std::wstring::npos, records[0].text.find(L"did not arrive in time"));
}

TEST_F(SpoolJobTest, DataWaitSettingBoundsAnEmptyDataFileTheDriverHolds) {
    // In seconds, while the limits count in milliseconds. The setting takes the place of the
    // limits' bound, so the job gives up after about 1000 ms.
    m_switches.Registry().SetDword(SpoolSwitch::kDataWaitSeconds, 1);
    SpoolerDouble spooler;
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), RawJobTo(L"127.0.44.34")));
    // Stays open until the test ends, so the job cannot finish by the driver letting go. A file
    // that exists but is empty counts as data that has not arrived.
    DriverFile data(m_dir.File(L"JOB.PRN"));  // held, and empty
    ULONGLONG start = GetTickCount64();
    RunJob(spooler);  // the limits' own bound is ten minutes
    EXPECT_GE(MsSince(start), 1000u);
    EXPECT_LT(MsSince(start), 4000u);
    EXPECT_FALSE(PathExists(m_dir.File(L"JOB.TKT")));
    EXPECT_EQ(1u, m_failures.Records().size());
}

TEST_F(SpoolJobTest, OneByteDataFileIsTakenOnceTheDriverLetsGo) {
    SpoolerDouble spooler;
    PrinterSimulator printer("127.0.44.35");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), RawJobTo(L"127.0.44.35")));
    std::thread driver = DriverFile::WriteSlowly(m_dir.File(L"JOB.PRN"), "x", 1, 700);
    ULONGLONG start = GetTickCount64();
    RunJob(spooler);
    driver.join();
    // Below 700 because the driver's thread starts before the clock is read, and part of its hold
    // may have passed already. A job that took the file as soon as it had a byte would be done
    // well before this.
    EXPECT_GE(MsSince(start), 650u);
    EXPECT_EQ("x", printer.Received());
}

TEST_F(SpoolJobTest, TicketTheDriverStillWritesIsReadOnceReleased) {
    SpoolerDouble spooler;
    PrinterSimulator printer("127.0.44.36");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    TicketSpec spec = RawJobTo(L"127.0.44.36");
    spec.jobId = 4711;
    std::vector<BYTE> bytes = TicketBytes(spec);
    // The data is complete from the start, so the only thing the job can be waiting for is the
    // ticket.
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"JOB.PRN"), "after the ticket"));
    // The job id lies in the half written last.
    std::thread driver([&] {
        DriverFile ticket(m_dir.File(L"JOB.TKT"));
        // 3000 bytes, then the rest half a second later through the same open file. A job that
        // read the ticket too soon would miss the id 4711. The file is released when the driver
        // object goes out of scope at the end of the thread.
        ticket.Write(bytes.data(), 3000);
        Sleep(500);
        ticket.Write(bytes.data() + 3000, bytes.size() - 3000);
    });
    // Lets the driver's thread create and hold the ticket first; otherwise the job might look for
    // a ticket that does not exist yet.
    Sleep(50);
    RunJob(spooler);
    driver.join();
    EXPECT_EQ(4711u, spooler.LastJobId());
    EXPECT_EQ("after the ticket", printer.Received());
}

TEST_F(SpoolJobTest, MessageModeShowsTheDestinationUnderThePrinterNameAndDeletesTheFiles) {
    m_switches.Registry().SetDword(SpoolSwitch::kShowMessage, 1);
    // Set on purpose: message mode deletes the job's files even when the switch for keeping them
    // is on.
    m_switches.Registry().SetDword(SpoolSwitch::kDoNotDelete, 1);
    SpoolerDouble spooler;
    PrinterSimulator printer("127.0.44.37");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    TicketSpec spec = RawJobTo(L"127.0.44.37");
    spec.printerName = L"Message Mode Printer";
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), spec));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"JOB.PRN"), "shown, not printed"));

    // On a thread of its own because the job blocks in the message box until it is answered, and
    // the answer has to come from this thread.
    std::thread job([&] { RunJob(spooler); });
    FoundMessageBox box = FindMessageBox(L"Message Mode Printer", 10000);
    ASSERT_NE(nullptr, box.window);
    EXPECT_EQ(L"127.0.44.37", box.text);
    EXPECT_EQ(0, box.exStyle & WS_EX_RTLREADING);
    EXPECT_TRUE(JobFilesExist());  // nothing happens before the box is answered
    // Has to come before the join, which would otherwise wait for a job that waits for the box.
    AnswerMessageBox(box.window);
    job.join();
    EXPECT_EQ(0, printer.Connections());
    EXPECT_FALSE(PathExists(m_dir.File(L"JOB.TKT")));
    EXPECT_FALSE(PathExists(m_dir.File(L"JOB.PRN")));
}

// ---- jobs that are not delivered: one event log record and one log file line each ----

enum class DataKind { Whole, Missing, HeldWithoutWriting };

struct FailureCase {
    const char* name;
    DWORD transportKind;
    const wchar_t* destination;
    const char* printerAddress;  // a printer simulator there, or none
    PrinterBehaviour behaviour;
    // Length of the pattern that follows the 15-byte mark, so 5000 gives a file of 5015 bytes. Of
    // no effect when the data is missing.
    size_t dataBytes;
    // Whole is written and closed before the job starts; Missing means no data file at all;
    // HeldWithoutWriting has its content, but the driver keeps it open and adds nothing more.
    DataKind data;
    bool paused;
    bool damagedTicket;
    // A piece of the reason is enough, since it is searched for inside the record and the log
    // line.
    const wchar_t* reason;  // nullptr: delivered, nothing recorded
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

std::vector<FailureCase> FailureCases() {
    using B = PrinterBehaviour;
    return {
        {"Delivered", 1, L"127.0.44.39", "127.0.44.39", B::Normal, 5000, DataKind::Whole, false, false, nullptr},
        {"NoDestination", 1, L"", nullptr, B::Normal, 5000, DataKind::Whole, false, false,
         L"The job names no printer address."},
        {"AddressGivesNoAddress", 1, L"999.1.2.3", nullptr, B::Normal, 5000, DataKind::Whole, false, false,
         L"The printer address could not be found."},
        {"PrinterNeverListens", 1, L"127.0.44.40", nullptr, B::Normal, 5000, DataKind::Whole, false, false,
         L"The printer could not be reached"},
        {"PrinterResets", 1, L"127.0.44.41", "127.0.44.41", B::ResetsConnection, 2 << 20, DataKind::Whole, false,
         false, L"The connection to the printer broke off"},
        {"PrinterStopsReading", 1, L"127.0.44.42", "127.0.44.42", B::StopsReading, 16 << 20, DataKind::Whole,
         false, false, L"The printer stopped taking data."},
        {"UnknownUsbPort", 4, L"USB977", nullptr, B::Normal, 5000, DataKind::Whole, false, false,
         L"No printer was found at this USB port."},
        {"DataNeverArrives", 1, L"127.0.44.43", nullptr, B::Normal, 0, DataKind::Missing, false, false,
         L"The print data did not arrive in time; the job was removed."},
        {"DriverStopsWriting", 1, L"127.0.44.44", "127.0.44.44", B::Normal, 5000, DataKind::HeldWithoutWriting,
         false, false, L"The printer driver stopped writing the print data"},
        {"PausedBeyondTheBound", 1, L"127.0.44.45", "127.0.44.45", B::Normal, 5000, DataKind::Whole, true, false,
         L"The job stayed paused too long"},
        {"DamagedTicket", 1, L"127.0.44.46", nullptr, B::Normal, 5000, DataKind::Whole, false, true,
         L"could not be read."},
    };
}

class JobFailureRecordTest : public SpoolJobTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(JobFailureRecordTest, NamesPrinterDocumentDestinationAndReasonButNoDataOrToken) {
    const FailureCase& c = GetParam();
    // A value for this port left in the registry would make it a known one, so it is removed
    // before the row that expects no printer there.
    m_switches.Registry().Delete(L"USB977", L"USBPrintPorts");
    std::unique_ptr<PrinterSimulator> printer;
    if (c.printerAddress) {
        PrinterOptions options;
        options.behaviour = c.behaviour;
        // A small receive buffer fills quickly, so the sender soon feels that the printer takes
        // nothing.
        if (c.behaviour != PrinterBehaviour::Normal) options.receiveBufferBytes = 8192;
        printer = std::make_unique<PrinterSimulator>(c.printerAddress, options);
        ASSERT_TRUE(printer->WaitUntilListening(5000));
    }
    TicketSpec spec = RawJobTo(c.destination);
    spec.transportKind = c.transportKind;
    spec.printerName = L"Accounts Printer";
    // A name that tries to start a line of its own in the log.
    spec.documentName = L"Budget\r\n2024-01-01 00:00:00  forged.xlsx";
    // Planted so that the search at the end has something to find if token bytes ever reached a
    // record. The mark at the start of the print data serves the same purpose.
    spec.tokenData.assign({'T', 'O', 'K', 'E', 'N', '-', '7', '7', '7'});
    if (c.damagedTicket) spec.layoutMark = 7;
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), spec));
    std::string data = "PRINT-DATA-MARK" + TestPattern(c.dataBytes, 5);
    // Declared outside the branch so that the file stays open while the job runs.
    std::unique_ptr<DriverFile> heldData;
    if (c.data == DataKind::Whole) {
        ASSERT_TRUE(WriteWholeFile(m_dir.File(L"JOB.PRN"), data));
    }
    if (c.data == DataKind::HeldWithoutWriting) {
        heldData = std::make_unique<DriverFile>(m_dir.File(L"JOB.PRN"));
        ASSERT_TRUE(heldData->Write(data));
    }

    // Waits well under a second, so that each row fails quickly: 400 ms for the missing data file,
    // 600 ms for the paused job, and the delivery limits for printers that cannot be reached or
    // stall and for a driver that stops writing.
    SpoolLimits limits;
    limits.dataFileWaitMs = 400;
    limits.pausedJobMs = 600;
    limits.delivery.dataStallMs = 400;
    limits.delivery.sendStallMs = 500;
    limits.delivery.closeWaitMs = 500;
    limits.delivery.connectRetryFirstPauseMs = 100;
    limits.delivery.connectRetryPauseStepMs = 100;
    limits.delivery.connectRetryMs = 300;
    SpoolerDouble spooler([&](int) { return std::optional<DWORD>(c.paused ? JOB_STATUS_PAUSED : 0); });
    RunJob(spooler, limits);
    // Only after the job is over, so that resuming cannot rescue the delivery that was meant to
    // fail.
    if (printer) printer->ResumeReading();

    std::vector<RecordingEventLog::Record> records = m_failures.Records();
    std::string file = m_failures.LogFile();
    // The row that is delivered proves the other half of the rule: no record and an empty log. It
    // has a printer address, so the simulator exists here.
    if (!c.reason) {
        EXPECT_TRUE(records.empty());
        EXPECT_TRUE(file.empty());
        EXPECT_TRUE(printer->Received() == data);
        return;
    }
    ASSERT_EQ(1u, records.size());
    const RecordingEventLog::Record& record = records[0];
    EXPECT_EQ(L"kspool", record.source);
    EXPECT_EQ(EVENTLOG_ERROR_TYPE, record.type);
    EXPECT_EQ(JobFailureLog::kJobNotDeliveredEvent, record.eventId);
    EXPECT_NE(std::wstring::npos, record.text.find(c.reason)) << record.text;

    // One line, in UTF-8 after the byte order mark.
    ASSERT_EQ(0u, file.find("\xEF\xBB\xBF"));
    EXPECT_EQ(1, std::count(file.begin(), file.end(), '\n')) << file;
    // The first line break is also the last two bytes: in a file of 200 bytes it is found at 198.
    // The line feed in the document name would otherwise show up earlier.
    EXPECT_EQ(file.size() - 2, file.find("\r\n")) << file;
    // Skips the three bytes of the byte order mark before the text is converted.
    std::wstring line = CKString::FromUtf8(file.c_str() + 3).Std();
    EXPECT_NE(std::wstring::npos, line.find(c.reason)) << file;
    if (c.damagedTicket) {
        // Nothing of a damaged ticket is believed: the reason names its file.
        EXPECT_NE(std::wstring::npos, line.find(m_dir.File(L"JOB.TKT"))) << file;
    } else {
        // The carriage return and the line feed in the document name each become a space, hence
        // the two spaces after "Budget". For the row without a destination the text is just the
        // label.
        for (const std::wstring& text : {std::wstring(L"Printer: Accounts Printer"),
                                         std::wstring(L"Document: Budget  2024-01-01 00:00:00  forged.xlsx"),
                                         std::wstring(L"Destination: ") + c.destination}) {
            EXPECT_NE(std::wstring::npos, line.find(text)) << file;
            EXPECT_NE(std::wstring::npos, record.text.find(text)) << record.text;
        }
    }
    // The search minds the case, so the words "print data" in some of the reasons do not match.
    for (const char* secret : {"TOKEN", "PRINT-DATA"}) {
        EXPECT_EQ(std::string::npos, file.find(secret));
        EXPECT_EQ(std::wstring::npos, record.text.find(std::wstring(secret, secret + strlen(secret))));
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, JobFailureRecordTest, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- what a service finds when it starts, and the moments of its end ----

// What a killed or ended service can leave of a job, as a new start finds it on disk.
struct LeftJobCase {
    const char* name;
    bool withData;
    JobStateFile::State state;  // None: no state file
    // The ticket is written again after the state file, so that the state belongs to a job that is
    // no longer there.
    bool stateForAnEarlierTicket;
    bool delivered;  // by the new start
    // True only when an earlier delivery had begun without being finished: the paper may then come
    // out twice, and the log says why.
    bool toldSentAgain;
};

void PrintTo(const LeftJobCase& c, std::ostream* os) { *os << c.name; }

class SpoolLeftJobTest : public SpoolServiceTest, public ::testing::WithParamInterface<LeftJobCase> {};

TEST_P(SpoolLeftJobTest, NewStartTakesWhatWasNotFinishedAndClearsWhatWas) {
    const LeftJobCase& c = GetParam();
    PrinterSimulator printer("127.0.46.10");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    const std::wstring ticket = m_dir.File(L"LEFT.TKT");
    ASSERT_TRUE(WriteTicket(ticket, RawJobTo(L"127.0.46.10")));
    ASSERT_TRUE(MakeOlder(ticket));  // from an earlier run
    if (c.withData) ASSERT_TRUE(WriteWholeFile(m_dir.File(L"LEFT.PRN"), "left behind"));
    if (c.state != JobStateFile::State::None) {
        JobStateFile state(ticket.c_str());
        // Written while the first ticket is in place, which ties the state to that ticket. The
        // order of this and the next step is what makes the row with an earlier ticket different
        // from the finished one.
        ASSERT_TRUE(state.Write(c.state, 1));
        if (c.stateForAnEarlierTicket) ASSERT_TRUE(WriteTicket(ticket, RawJobTo(L"127.0.46.10")));  // same name, new job
    }
    TestFailureLog failures;
    {
        SpoolLimits limits = QuickLimits(800);
        // Longer than the idle time of 800 ms, so in the row without data the service has to
        // outlast its idle time until the job gives up.
        limits.dataFileWaitMs = 1500;
        ServiceRun run(m_dir.Path(), limits, m_spooler, failures.Log());
        ASSERT_TRUE(run.WaitEnded(15000));
    }
    EXPECT_EQ(c.delivered ? "left behind" : "", printer.Received());
    // Checked apart from the data, because a connection that sends nothing would leave the
    // received text empty too.
    EXPECT_EQ(c.delivered ? 1 : 0, printer.Connections());
    // Nothing is left behind: delivered, or finished and cleared, or given up after the data wait.
    for (const wchar_t* name : {L"LEFT.TKT", L"LEFT.PRN", L"LEFT.KSJ"}) EXPECT_FALSE(PathExists(m_dir.File(name))) << name;
    std::vector<RecordingEventLog::Record> records = failures.Records();
    // Looks for the phrase and not for an empty list: the row whose data never came records a
    // failure as well, but not this one.
    bool told = std::any_of(records.begin(), records.end(), [](const RecordingEventLog::Record& r) {
        return r.text.find(L"sent again from the start") != std::wstring::npos;
    });
    EXPECT_EQ(c.toldSentAgain, told);
    if (c.toldSentAgain) {
        EXPECT_NE(std::string::npos, failures.LogFile().find("Sent again from the start"));
        // The ticket is written without naming a document, so this is the name that a ticket
        // specification has by default.
        EXPECT_NE(std::string::npos, failures.LogFile().find("report.pdf"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kills, SpoolLeftJobTest,
    ::testing::Values(
        // killed before its delivery began: waiting for the ticket, the data or the printer lookup
        LeftJobCase{"NotBegun", true, JobStateFile::State::None, false, true, false},
        // killed while sending: sent again from the start, and said
        LeftJobCase{"WhileSending", true, JobStateFile::State::Sending, false, true, true},
        // killed after the delivery was marked, while deleting: only cleared
        LeftJobCase{"AfterTheFinishMark", true, JobStateFile::State::Finished, false, false, false},
        // killed after the data was deleted and before the ticket was
        LeftJobCase{"BetweenTheDeletions", false, JobStateFile::State::Finished, false, false, false},
        // a finish mark of an earlier job of the same name says nothing of this one
        LeftJobCase{"MarkOfAnEarlierTicket", true, JobStateFile::State::Finished, true, true, false},
        // killed while waiting for data that never comes: given up after the wait, not kept for ever
        LeftJobCase{"DataNeverCame", false, JobStateFile::State::None, false, false, false}),
    [](const ::testing::TestParamInfo<LeftJobCase>& info) { return std::string(info.param.name); });

TEST_F(SpoolServiceTest, DamagedStateFileCountsAsADeliveryBegun) {
    PrinterSimulator printer("127.0.46.11");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    ASSERT_TRUE(WriteTicket(m_dir.File(L"TORN.TKT"), RawJobTo(L"127.0.46.11")));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"TORN.PRN"), "torn"));
    // Cannot be read as a state. Taking it for finished would lose the job, and ignoring it would
    // hide a possible second copy, so the job is sent and the log says that it was sent again.
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"TORN.KSJ"), "KSJ1 cut off"));
    TestFailureLog failures;
    {
        ServiceRun run(m_dir.Path(), QuickLimits(800), m_spooler, failures.Log());
        ASSERT_TRUE(run.WaitEnded(10000));
    }
    EXPECT_EQ("torn", printer.Received());
    EXPECT_NE(std::string::npos, failures.LogFile().find("Sent again from the start"));
}

// Writes a job for the printer at the step it waits for, on the service's own thread.
class TicketAtStep : public ServiceStepObserver {
public:
    TicketAtStep(Step step, std::wstring directory, std::wstring address)
        : m_step(step), m_directory(std::move(directory)), m_address(std::move(address)) {}
    // The service waits in this call, so both files are on disk before it takes its next step.
    // That places the ticket exactly at the chosen moment, without depending on timing.
    void Reached(Step step) override {
        // Once only. After delivering the late job the service comes to its end again and passes
        // the same step; writing another job each time would keep it from ever ending.
        if (step != m_step || m_written) return;
        m_written = true;
        WriteTicket(m_directory + L"\\LATE.TKT", RawJobTo(m_address.c_str()));
        WriteWholeFile(m_directory + L"\\LATE.PRN", "late");
    }
    bool Written() const { return m_written; }

private:
    Step m_step;
    std::wstring m_directory, m_address;
    std::atomic<bool> m_written{false};
};

class SpoolEndStepTest : public SpoolServiceTest, public ::testing::WithParamInterface<ServiceStepObserver::Step> {};

TEST_P(SpoolEndStepTest, TicketWrittenAtTheEndIsDeliveredByTheSameService) {
    PrinterSimulator printer("127.0.46.12");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    // Declared before the run, whose destructor waits for the thread, so the observer is there for
    // as long as the service may call it.
    TicketAtStep observer(GetParam(), m_dir.Path(), L"127.0.46.12");
    ServiceRun run(m_dir.Path(), QuickLimits(600), m_spooler, ServiceRun::SharedFailureLog(), &observer);
    ASSERT_TRUE(run.WaitReady(5000));
    ASSERT_TRUE(WriteQuickJob(m_dir.Path(), L"FIRST"));  // raw TCP/IP to no address: gone at once
    ASSERT_TRUE(run.WaitEnded(15000));
    // Without this, a service that never reached the step would be reported as a lost job, and the
    // real cause would stay hidden.
    ASSERT_TRUE(observer.Written());
    EXPECT_EQ("late", printer.Received());
    EXPECT_FALSE(PathExists(m_dir.File(L"LATE.TKT")));
    EXPECT_FALSE(PathExists(m_dir.File(L"LATE.PRN")));
}

INSTANTIATE_TEST_SUITE_P(Steps, SpoolEndStepTest,
                         ::testing::Values(ServiceStepObserver::Step::CleaningUp,
                                           ServiceStepObserver::Step::GaveUpDirectory),
                         [](const ::testing::TestParamInfo<ServiceStepObserver::Step>& info) {
                             return std::string(info.param == ServiceStepObserver::Step::CleaningUp ? "CleaningUp"
                                                                                                  : "GaveUpDirectory");
                         });

// The instance mutex is there with no instance behind it: a program that looked whether the
// directory is served still holds it open, or the last instance was killed and left it abandoned.
class SpoolLeftMutexTest : public SpoolServiceTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SpoolLeftMutexTest, MutexWithoutAnInstanceDoesNotStopTheService) {
    const bool abandoned = GetParam();
    const std::wstring name = SpoolService::InstanceMutexName(m_dir.Path().c_str()).GetString();
    // Created without owning it. The service will find that the mutex exists, so existence alone
    // must not count as another instance; only an owner does.
    UniqueHandle held(CreateMutexW(nullptr, FALSE, name.c_str()));
    ASSERT_TRUE(held);
    if (abandoned) {
        // The mutex has no owner, so the wait with a timeout of 0 takes it at once. Ending the
        // thread without releasing it leaves it abandoned, and Windows gives an abandoned mutex to
        // the next waiter along with a notice of it.
        std::thread owner([&] { WaitForSingleObject(held.get(), 0); });  // ends owning it
        owner.join();
    }
    PrinterSimulator printer("127.0.46.13");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    // Written before the service starts, so its delivery shows that the service took the directory
    // over and looked at what was there.
    ASSERT_TRUE(WriteTicket(m_dir.File(L"JOB.TKT"), RawJobTo(L"127.0.46.13")));
    ASSERT_TRUE(WriteWholeFile(m_dir.File(L"JOB.PRN"), "served"));
    ServiceRun run(m_dir.Path(), QuickLimits(800), m_spooler);
    ASSERT_TRUE(printer.WaitForJobs(1, 10000));
    EXPECT_EQ("served", printer.Received());
    // Held open all the while: the service also takes the directory back for a ticket after it
    // let it go.
    ASSERT_TRUE(run.WaitEnded(10000));
}

INSTANTIATE_TEST_SUITE_P(Left, SpoolLeftMutexTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Abandoned" : "HeldOpen");
                         });

TEST_F(SpoolServiceTest, TwoServicesOfOneDirectoryUnderTwoSpellingsDeliverEachJobOnce) {
    PrinterSimulator printer("127.0.46.14");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    ServiceRun plain(m_dir.Path(), QuickLimits(1500), m_spooler);
    // The two spellings give two mutex names, so neither service holds off the other and both
    // watch the same files.
    ServiceRun trailing(m_dir.Path() + L"\\", QuickLimits(1500), m_spooler);
    ASSERT_TRUE(WaitUntilServing(m_dir.Path(), 5000));
    // Both have to be watching before the first ticket is written, or one of them might have all
    // the jobs to itself.
    ASSERT_TRUE(WaitUntilServing(m_dir.Path() + L"\\", 5000));
    for (int i = 0; i < 5; ++i) {
        std::wstring name = L"JOB" + std::to_wstring(i);
        ASSERT_TRUE(WriteTicket(m_dir.File(name + L".TKT"), RawJobTo(L"127.0.46.14")));
        // The same single byte for each job, so the result does not depend on the order in which
        // the two services deliver them.
        ASSERT_TRUE(WriteWholeFile(m_dir.File(name + L".PRN"), "x"));
    }
    ASSERT_TRUE(plain.WaitEnded(15000));
    ASSERT_TRUE(trailing.WaitEnded(15000));
    EXPECT_EQ("xxxxx", printer.Received());
    // Five jobs, five connections. A job taken by both services would add a sixth, even if the
    // second attempt found no data left to send.
    EXPECT_EQ(5, printer.Connections());
}

}  // namespace
