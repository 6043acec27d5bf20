// The real kspool.exe delivering jobs of transport kind 6 to the test cloud print service, with
// token data made by our own persisting code, and the user's boxes read from its windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "CloudPrintServer.h"
#include "CloudTestSupport.h"
#include "KCloudAPIJob.h"
#include "TestPaths.h"
#include "TextResourceLoader.h"
#include "ZipReader.h"
#include "support/DriverFile.h"
#include "support/RegistrySwitches.h"
#include "support/SpoolTestHelpers.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"

namespace {

// The server is built with this token and Ticket() persists the same characters, widened one by
// one, so both sides agree. It must stay plain ASCII for that widening to hold.
constexpr char kToken[] = "a3Nwb29sLXRva2Vu";
constexpr wchar_t kPrinter[] = L"Cloud Process Printer";
constexpr wchar_t kServiceName[] = L"Korvia Cloud Print";
// Coded failures show under kServiceName alone, so the caption a test waits for is already part of
// what it checks.
constexpr wchar_t kSuccessCaption[] = L"Korvia Cloud Print - Job Sent";
// Must match the service's event name exactly, case included. WaitReady only opens the event, so a
// wrong name would simply run into the timeout.
constexpr wchar_t kReadyEventName[] = L"30B4574E-D16B-43f4-8EFD-437F5A70925A";
constexpr DWORD kBoxWaitMs = 30000;

// Owns the handle of one running service process. The destructor ends a process that is still
// alive, so a failed test leaves none behind.
class KspoolProcess {
public:
    // The directory alone forms the command line, unquoted and without a program name before it;
    // the program is named by the separate first argument.
    explicit KspoolProcess(const std::wstring& directory) {
        std::wstring exe = OutDirectory() + L"kspool.exe";
        // CreateProcessW may write into its command line buffer, so it gets a modifiable copy.
        std::wstring line = directory;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &info)) {
            // Only the process handle is needed for waiting. If creation fails, m_process stays
            // empty and Started() returns false.
            m_process.reset(info.hProcess);
            CloseHandle(info.hThread);
        }
    }
    ~KspoolProcess() {
        // A wait of zero milliseconds only asks for the state: WAIT_TIMEOUT means the process is
        // still running.
        if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT)
            TerminateProcess(m_process.get(), 1);
    }
    bool Started() const { return static_cast<bool>(m_process); }
    // False means either that the process never started or that it was still running when the time
    // was up.
    bool WaitExit(DWORD timeoutMs) {
        return m_process && WaitForSingleObject(m_process.get(), timeoutMs) == WAIT_OBJECT_0;
    }

private:
    UniqueHandle m_process;
};

// The event does not exist until the service makes it, so opening is retried first and the signal
// awaited second. Each step may use the full timeout: 15000 ms can add up to 30 seconds.
bool WaitReady(DWORD timeoutMs) {
    HANDLE ready = nullptr;
    WaitUntil([&] { return (ready = OpenEventW(SYNCHRONIZE, FALSE, kReadyEventName)) != nullptr; }, timeoutMs,
              5);
    if (!ready) return false;
    bool signalled = WaitForSingleObject(ready, timeoutMs) == WAIT_OBJECT_0;
    CloseHandle(ready);
    return signalled;
}

// For L"0003" this gives "Korvia Cloud Print could not print the job. Error code: 0003".
std::wstring CodedFailure(const wchar_t* code) {
    return std::wstring(kServiceName) + L" could not print the job. Error code: " + code;
}

// Members are destroyed in reverse order, so m_process must stay last: the service is then gone
// before its directory and the server it talks to.
class KspoolCloudTest : public ::testing::Test {
protected:
    // Switches and settings are put in place here because SetUp starts the service, which must
    // find them ready. An ASSERT cannot be used in a constructor, hence the EXPECT for the texts.
    KspoolCloudTest() : m_server("127.0.5.21", kToken) {
        for (const wchar_t* name :
             {SpoolSwitch::kProcessFiles, SpoolSwitch::kDelayCheckingStatus, SpoolSwitch::kShowMessage,
              SpoolSwitch::kDoNotDelete, SpoolSwitch::kDoNotClear})
            m_switches.Delete(name);
        // Entry 0 holds the test server's address, and the next line ties the printer to that
        // entry.
        m_settings.SetService(0, m_server.BaseUrl());
        m_settings.SetServiceNumber(kPrinter, 0);
        m_settings.SetTimeoutSeconds(20);
        m_data = TestPattern(400000, 9);
        EXPECT_TRUE(LoadTexts(L"en-US"));
    }

    void SetUp() override {
        ASSERT_TRUE(m_server.IsListening());
        m_process = std::make_unique<KspoolProcess>(m_dir.Path());
        ASSERT_TRUE(m_process->Started());
        ASSERT_TRUE(WaitReady(15000));
    }

    void TearDown() override {
        // Switched off and woken: it ends without waiting out its idle minute.
        m_switches.SetDword(SpoolSwitch::kProcessFiles, 0);
        // The switch has to be written before this file, since the file is what makes the service
        // look again.
        WriteWholeFile(m_dir.File(L"wake.txt"), "wake up");
        EXPECT_TRUE(m_process->WaitExit(20000));
        m_switches.Delete(SpoolSwitch::kProcessFiles);
    }

    // The issuer is the part that tests vary: the server's own address gives a usable token, a
    // different address leads to error 0003.
    TicketSpec Ticket(const std::wstring& issuer, const std::wstring& document = L"report.pdf") {
        TicketSpec spec;
        spec.transportKind = 6;
        spec.printerName = kPrinter;
        spec.documentName = document;
        TokenSpec token;
        token.issuer = issuer;
        token.token = std::wstring(kToken, kToken + strlen(kToken));
        spec.tokenData = PersistedToken(token);
        return spec;
    }

    // The driver's way: the data first, then the ticket.
    void WriteJob(const std::wstring& name, const TicketSpec& spec) {
        // A failed ASSERT leaves only this function, not the test, which then goes on to wait for
        // its box.
        ASSERT_TRUE(WriteWholeFile(m_dir.File(name + L".PRN"), m_data));
        ASSERT_TRUE(WriteTicket(m_dir.File(name + L".TKT"), spec));
    }

    // Reads the box, checks that no archive is left at that moment, answers it, and waits until
    // the job thread has removed the job's files.
    FoundMessageBox AnswerBox(const wchar_t* caption, const std::wstring& job) {
        FoundMessageBox box = FindMessageBox(caption, kBoxWaitMs);
        EXPECT_NE(box.window, nullptr)
            << "no box captioned " << std::string(caption, caption + wcslen(caption));
        // ASSERT cannot be used in a function that returns a value, so a missing box is handed
        // back with a null window and the file checks are skipped.
        if (!box.window) return box;
        EXPECT_FALSE(PathExists(m_dir.File(job + L".PRN.zip")));
        AnswerMessageBox(box.window);
        // The job's files go only after the box is answered, and on another thread, so their
        // removal is polled for up to ten seconds.
        EXPECT_TRUE(WaitUntil(
            [&] { return !PathExists(m_dir.File(job + L".TKT")) && !PathExists(m_dir.File(job + L".PRN")); },
            10000));
        EXPECT_FALSE(PathExists(m_dir.File(job + L".PRN.zip")));
        return box;
    }

    void ExpectArchiveOfTheData(const CloudPrintServer::Job& job, const char* entryName) {
        ZipEntryHeaders headers;
        std::string problem;
        ASSERT_TRUE(ReadOneEntryZip(job.data, headers, problem)) << problem;
        EXPECT_EQ(headers.name, entryName);
        // Compared as a bool, so that a mismatch does not print 400000 bytes twice.
        EXPECT_TRUE(headers.data == m_data);
    }

    CloudPrintServer m_server;
    RegistrySwitches m_switches;
    CloudSettings m_settings;
    TempDirectory m_dir{L"kspool cloud"};
    std::string m_data;
    std::unique_ptr<KspoolProcess> m_process;
};

TEST_F(KspoolCloudTest, DeliversAnArchiveOrTheRawDataAndSaysSo) {
    WriteJob(L"zipped", Ticket(m_server.BaseUrl(), L"Annual report.pdf"));
    FoundMessageBox box = AnswerBox(kSuccessCaption, L"zipped");
    // The expected date goes through the same formatting class, which keeps the comparison right
    // in whatever time zone the test runs.
    KCloudAPIJob expected;
    CKString submitted = L"2015-03-07T16:05:09Z";
    expected.SetSubmissionDate(submitted);
    EXPECT_EQ(box.text, L"The print job Annual report.pdf was handed to the cloud print service on " +
                            expected.GetFriendlySubmissionDate().Std() + L".");
    ASSERT_EQ(m_server.Jobs().size(), 1u);
    // The upload is named after the data file plus ".zip", while the entry inside takes the
    // document's name with its extension replaced by ".ps".
    EXPECT_EQ(m_server.Jobs()[0].fileName, "zipped.PRN.zip");
    EXPECT_EQ(m_server.Jobs()[0].jobName, "Annual report.pdf");
    EXPECT_EQ(m_server.Jobs()[0].client, "kspool.exe");
    ExpectArchiveOfTheData(m_server.Jobs()[0], "Annual report.ps");

    // With archives refused, the data goes out as it is and "notes.txt" becomes "notes.ps". The
    // server keeps the first job, so this one is at index 1.
    m_server.AcceptZip(false);
    WriteJob(L"raw", Ticket(m_server.BaseUrl(), L"notes.txt"));
    AnswerBox(kSuccessCaption, L"raw");
    ASSERT_EQ(m_server.Jobs().size(), 2u);
    EXPECT_EQ(m_server.Jobs()[1].fileName, "notes.ps");
    EXPECT_TRUE(m_server.Jobs()[1].data == m_data);
}

TEST_F(KspoolCloudTest, EachFailureCodeShowsItsBox) {
    // Token data for another service: never sent.
    WriteJob(L"token", Ticket(L"https://print.example.com/api"));
    EXPECT_EQ(AnswerBox(kServiceName, L"token").text, CodedFailure(L"0003"));
    // Has to be checked before the next jobs, which do reach the server.
    EXPECT_TRUE(m_server.Requests().empty());

    m_server.FailJobCreation({500, "", "", ""});
    WriteJob(L"create", Ticket(m_server.BaseUrl()));
    EXPECT_EQ(AnswerBox(kServiceName, L"create").text, CodedFailure(L"0001"));

    // An empty answer lifts the earlier failure; otherwise the job would stop at creation again
    // and never reach the upload.
    m_server.FailJobCreation({});
    m_server.FailUpload({500, "", "", ""});
    WriteJob(L"upload", Ticket(m_server.BaseUrl()));
    EXPECT_EQ(AnswerBox(kServiceName, L"upload").text, CodedFailure(L"0002"));
    ASSERT_EQ(m_server.Jobs().size(), 1u);                     // the refused creation made none
    EXPECT_EQ(m_server.Jobs()[0].fileName, "upload.PRN.zip");  // it was packed, and the pack is gone
    EXPECT_FALSE(m_server.Jobs()[0].uploaded);
}

TEST_F(KspoolCloudTest, A401ShowsTheSignInTextUnderTheServicesTitle) {
    // The third value comes back as the box's caption. The fourth does not appear in the box,
    // whose text is built from resource 4588.
    m_server.AnswerUnauthorized({401, "expired", "Session ended", "Token 17 expired at 10:00 UTC."});
    WriteJob(L"signin", Ticket(m_server.BaseUrl()));
    FoundMessageBox box = AnswerBox(L"Session ended", L"signin");
    EXPECT_EQ(box.text, std::wstring(kServiceName) + L" could not print the job.\n\n" +
                            TextResourceLoader::LoadStringW(4588).Std());
}

TEST_F(KspoolCloudTest, ADataFileStillHeldByTheDriverGoesOutUnpacked) {
    // Keeps the data file open as a driver would, which is what rules out packing it.
    auto driver = std::make_unique<DriverFile>(m_dir.File(L"held.PRN"));
    // The first 100000 of 400000 bytes; the other 300000 follow once the server has seen two
    // requests.
    ASSERT_TRUE(driver->Write(m_data.substr(0, 100000)));
    ASSERT_TRUE(WriteTicket(m_dir.File(L"held.TKT"), Ticket(m_server.BaseUrl(), L"held.doc")));
    // The driver goes on writing after the service has started on the job.
    ASSERT_TRUE(WaitUntil([&] { return m_server.Requests().size() >= 2; }, 15000));
    ASSERT_TRUE(driver->Write(m_data.substr(100000)));
    driver->Close();
    AnswerBox(kSuccessCaption, L"held");
    ASSERT_EQ(m_server.Jobs().size(), 1u);
    EXPECT_EQ(m_server.Jobs()[0].fileName, "held.ps");
    // The upload must hold both parts, so the service may not stop at the length the file had when
    // it began.
    EXPECT_TRUE(m_server.Jobs()[0].data == m_data);
}

}  // namespace
