// The cloud transport in-process against the test cloud print service: what the service gets,
// the boxes the user sees (caught on this thread), the archive's life, and the failure guards.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "CloudPrintServer.h"
#include "CloudTestSupport.h"
#include "KCloudAPIJob.h"
#include "MessageBoxCatcher.h"
#include "MessageBoxFlags.h"
#include "TextResourceLoader.h"
#include "ZipReader.h"
#include "support/DriverFile.h"
#include "support/SpoolTestHelpers.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"
#include "transports/KorviaCloudPrint.h"

namespace {

// The test servers accept this token and the tickets carry it, so a request fits only while both
// sides use the same constant.
constexpr char kToken[] = "dHJhbnNwb3J0LXRva2Vu";
constexpr wchar_t kPrinter[] = L"Cloud Transport Printer";
constexpr wchar_t kServiceName[] = L"Korvia Cloud Print";
constexpr wchar_t kSuccessCaption[] = L"Korvia Cloud Print - Job Sent";

// Builds the ticket PrintJob reads. The token bytes lie in the ticket's own allocation, so the
// size given to AllocateJobTicket must be the token's size; the copy below writes that many bytes.
// Printer and document names are cut at 259 units.
JobTicketPtr CloudTicket(const std::wstring& document, const std::vector<BYTE>& token) {
    JobTicketPtr ticket = AllocateJobTicket(static_cast<DWORD>(token.size()));
    ticket->layoutMark = 1;
    ticket->layoutVersion = 2;
    ticket->transportKind = kTransportCloud;
    wcsncpy(ticket->printerName, kPrinter, 259);
    wcsncpy(ticket->documentName, document.c_str(), 259);
    ticket->tokenDataLength = static_cast<DWORD>(token.size());
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!token.empty()) std::memcpy(const_cast<BYTE*>(ticket->TokenData()), token.data(), token.size());
    return ticket;
}

// For L"0003" this gives "Korvia Cloud Print could not print the job. Error code: 0003".
std::wstring CodedFailure(const wchar_t* code) {
    return std::wstring(kServiceName) + L" could not print the job. Error code: " + code;
}

// The form used when there is an explanation to show instead of a code; a blank line separates it
// from the first sentence.
std::wstring ExplainedFailure(const std::wstring& detail) {
    return std::wstring(kServiceName) + L" could not print the job.\n\n" + detail;
}

// The date goes through KCloudAPIJob's own formatting, so the expected text follows the form the
// transport shows. This checks the sentence around the date, not the date format. The timestamp
// must match the one the test service gives its jobs.
std::wstring SuccessText(const std::wstring& jobName) {
    KCloudAPIJob job;
    CKString submitted = L"2015-03-07T16:05:09Z";
    job.SetSubmissionDate(submitted);
    return L"The print job " + jobName + L" was handed to the cloud print service on " +
           job.GetFriendlySubmissionDate().Std() + L".";
}

// Read from the language loaded at the time of the call, so it must run after LoadTexts.
std::wstring NotAuthorizedText() { return TextResourceLoader::LoadStringW(4588).Std(); }

// Gives each test a service of its own, registered as number 0 and assigned to kPrinter, plus a
// data file on disk and a device lock. The lock and the archive path are members because the tests
// check both after PrintJob returns.
class KorviaCloudPrintTest : public ::testing::Test {
protected:
    KorviaCloudPrintTest() : m_server("127.0.5.11", kToken) {
        m_settings.SetService(0, m_server.BaseUrl());
        m_settings.SetServiceNumber(kPrinter, 0);
        m_settings.SetTimeoutSeconds(20);
        // Unnamed and not owned at the start, so no other process shares it and PrintJob finds it
        // free.
        m_lock = CreateMutexW(nullptr, FALSE, nullptr);
        m_data = TestPattern(150000, 5);
        m_dataPath = m_dir.File(L"job 1.PRN");
        // The transport puts its archive beside the data file under this name. The tests look here
        // to see that nothing was left behind.
        m_archivePath = m_dataPath + L".zip";
        // A constructor cannot use the ASSERT macros, because they return from the function; a
        // failed setup is therefore recorded but does not stop the test body.
        EXPECT_TRUE(WriteWholeFile(m_dataPath, m_data));
        EXPECT_TRUE(LoadTexts(L"en-US"));
    }
    ~KorviaCloudPrintTest() override { CloseHandle(m_lock); }

    // The issuer has to be the address of the service the printer uses. A token from another
    // issuer is turned down with code 0003, as the failure table shows, so tests with their own
    // server build their own token.
    std::vector<BYTE> Token() {
        TokenSpec spec;
        spec.issuer = m_server.BaseUrl();
        // Widens the token one char at a time, which is correct only because it is plain ASCII.
        spec.token = std::wstring(kToken, kToken + strlen(kToken));
        return PersistedToken(spec);
    }

    // The ticket lives until PrintJob has returned. Boxes open on the calling thread, so a
    // MessageBoxCatcher must already exist there; without one the call waits for somebody to
    // answer the box.
    HRESULT Print(KorviaCloudPrint& transport, const std::wstring& document = L"report.pdf") {
        JobTicketPtr ticket = CloudTicket(document, Token());
        return transport.PrintJob(ticket.get(), m_dataPath.c_str(), m_lock);
    }

    // Uses a fresh transport for each call, so two prints in one test share only the server, the
    // settings and the files.
    HRESULT Print(const std::wstring& document = L"report.pdf") {
        KorviaCloudPrint transport;
        return Print(transport, document);
    }

    // The uploaded archive unpacks to exactly the data file under the entry name.
    void ExpectArchiveOfTheData(const CloudPrintServer::Job& job, const std::string& entryName) {
        ZipEntryHeaders headers;
        std::string problem;
        // A failed ASSERT leaves only this helper; the calling test carries on with its next
        // check.
        ASSERT_TRUE(ReadOneEntryZip(job.data, headers, problem)) << problem;
        EXPECT_EQ(headers.name, entryName);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two blocks of 150000
        // bytes.
        EXPECT_TRUE(headers.data == m_data);
    }

    CloudPrintServer m_server;
    CloudSettings m_settings;
    TempDirectory m_dir{L"cloud transport"};
    HANDLE m_lock = nullptr;
    std::string m_data;
    std::wstring m_dataPath, m_archivePath;
};

// Two names are in play: the upload is named after the archive file, "job 1.PRN.zip", while the
// entry inside comes from the document, "report.pdf" becoming "report.ps".
TEST_F(KorviaCloudPrintTest, SendsAnArchiveThatUnpacksToTheDataFileAndSaysSo) {
    MessageBoxCatcher boxes;
    EXPECT_EQ(Print(), S_OK);

    std::vector<CloudPrintServer::Job> jobs = m_server.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].fileName, "job 1.PRN.zip");
    EXPECT_EQ(jobs[0].jobName, "report.pdf");
    EXPECT_EQ(jobs[0].printer, "Cloud Transport Printer");
    ExpectArchiveOfTheData(jobs[0], "report.ps");
    EXPECT_FALSE(PathExists(m_archivePath));
    EXPECT_TRUE(PathExists(m_dataPath));  // the job thread deletes it, not the transport

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, kSuccessCaption);
    EXPECT_EQ(boxes.Boxes()[0].text, SuccessText(L"report.pdf"));
    EXPECT_TRUE(LockIsFree(m_lock));
}

// Without an archive the upload takes the name the entry would have had. Only the last extension
// is replaced, so "a.b.c" becomes "a.b.ps".
TEST_F(KorviaCloudPrintTest, AServiceThatRefusesZipGetsTheRawDataUnderTheEntryName) {
    m_server.AcceptZip(false);
    MessageBoxCatcher boxes;
    EXPECT_EQ(Print(L"a.b.c"), S_OK);
    std::vector<CloudPrintServer::Job> jobs = m_server.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].fileName, "a.b.ps");
    EXPECT_EQ(jobs[0].mimeType, "application/postscript");
    EXPECT_TRUE(jobs[0].data == m_data);
    EXPECT_FALSE(PathExists(m_archivePath));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, kSuccessCaption);
}

// Steps up are dropped, not resolved: the first path keeps Users, bob and Secret, where resolving
// the two ".." would leave only Users. The drive goes too, and so do the server and share of the
// second path. The archive entry is written with forward slashes.
TEST_F(KorviaCloudPrintTest, ADocumentNamedByAPathStaysInsideTheArchive) {
    MessageBoxCatcher boxes;
    EXPECT_EQ(Print(L"C:\\Users\\bob\\Secret\\..\\..\\x.pdf"), S_OK);
    // From here the same server refuses archives, so the second job shows the cleaned name as a
    // plain upload name.
    m_server.AcceptZip(false);
    EXPECT_EQ(Print(L"\\\\server\\share\\..\\a.pdf"), S_OK);
    std::vector<CloudPrintServer::Job> jobs = m_server.Jobs();
    ASSERT_EQ(jobs.size(), 2u);
    ExpectArchiveOfTheData(jobs[0], "Users/bob/Secret/x.ps");
    EXPECT_EQ(jobs[1].fileName, "a.ps");
    EXPECT_TRUE(jobs[1].data == m_data);
    EXPECT_EQ(boxes.Boxes().size(), 2u);
}

// What the service says reaches the boxes only without control characters and direction
// overrides (which could make a text read as another), and cut to a length that fits.
TEST_F(KorviaCloudPrintTest, TheServicesTextsAreShownOnlyOnceMadeSafe) {
    MessageBoxCatcher boxes;
    // A right-to-left override turns "fdp.exe" around to read "exe.pdf".
    m_server.SetJobNameAnswer("invoice \xe2\x80\xae" "fdp.exe\r\nX\x07\xe2\x81\xa6" + std::string(3000, 'n'));
    EXPECT_EQ(Print(), S_OK);
    // The third field becomes the caption and the fourth the text. In the title the line break
    // turns into a space, while the message keeps it as a single newline. Of the escape sequence
    // only the control character goes, so "[31m" remains visible.
    m_server.FailJobCreation({403, "quota", "Quota\r\nreached\x1b[31m \xe2\x80\xad\xe2\x80\xab!",
                              "Line one\r\n\xe2\x80\xaeLine two\xe2\x81\xa9\x7f\xc2\x85"});
    EXPECT_EQ(Print(), E_FAIL);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    // "invoice fdp.exe X" is 17 units: the overrides and the bell are gone and the line break is
    // one space. The name is cut at 2048 units in all, which leaves room for 2031 of the 3000
    // letters.
    std::wstring name = L"invoice fdp.exe X" + std::wstring(2048 - 17, L'n');
    EXPECT_EQ(boxes.Boxes()[0].text, SuccessText(name));
    EXPECT_EQ(boxes.Boxes()[1].caption, L"Quota reached[31m !");
    EXPECT_EQ(boxes.Boxes()[1].text, ExplainedFailure(L"Line one\nLine two"));
}

TEST_F(KorviaCloudPrintTest, EachFailureShowsItsBoxAndLeavesNoArchive) {
    struct FailureCase {
        // Printed by SCOPED_TRACE, so a failed check names its row.
        const char* what;
        // A plain function pointer, so the lambdas cannot capture; they get the server as an
        // argument because each row starts a new one.
        void (*arrange)(CloudPrintServer&);
        bool badToken;
        std::wstring caption;
        std::wstring text;  // "4588" stands for the not-signed-in explanation
        size_t uploads;
    };
    const FailureCase cases[] = {
        {"token not restorable", [](CloudPrintServer&) {}, true, kServiceName, CodedFailure(L"0003"), 0},
        {"job not created",
         [](CloudPrintServer& s) {
             // With no title and no message there is nothing to explain, so the box falls back to
             // the service name and the code for job creation, 0001.
             s.FailJobCreation({500, "", "", ""});
         },
         false, kServiceName, CodedFailure(L"0001"), 0},
        {"upload failed",
         [](CloudPrintServer& s) {
             // Job creation succeeds here and the upload fails, which is what separates code 0002
             // from 0001.
             s.FailUpload({500, "", "", ""});
         },
         false, kServiceName, CodedFailure(L"0002"), 0},
        {"job refused with an alert",
         [](CloudPrintServer& s) {
             s.FailJobCreation({403, "quota", "Quota reached", "You printed 500 pages this month."});
         },
         false, L"Quota reached", ExplainedFailure(L"You printed 500 pages this month."), 0},
        {"alert without a message is not shown",
         [](CloudPrintServer& s) {
             // A title alone is not enough: without a message it is dropped too, and the caption
             // is the service name again.
             s.FailUpload({500, "x", "Title only", ""});
         },
         false, kServiceName, CodedFailure(L"0002"), 0},
        {"alert whose message has nothing to show is not shown",
         [](CloudPrintServer& s) {
             // The message is not empty as sent, but cleaning removes the bell, the override and
             // the line break. The test for an empty message therefore has to come after the
             // cleaning.
             s.FailUpload({500, "x", "Title", "\x07\xe2\x80\xae\r\n"});
         },
         false, kServiceName, CodedFailure(L"0002"), 0},
        {"401 on the upload, with another alert",
         [](CloudPrintServer& s) {
             // For a 401 the service's title is kept as the caption, but its message gives way to
             // the program's own text on signing in.
             s.FailUpload({401, "expired", "Sign in again", "Token expired at 10:00."});
         },
         false, L"Sign in again", L"4588", 0},
        {"401 on every request",
         [](CloudPrintServer& s) {
             s.AnswerUnauthorized({401, "revoked", "Access revoked", "Ask your admin."});
         },
         false, L"Access revoked", L"4588", 0},
        {"401 without a title",
         [](CloudPrintServer& s) {
             // The explanation for a 401 does not depend on an alert; with no title only the
             // caption falls back.
             s.AnswerUnauthorized({401, "", "", ""});
         },
         false, kServiceName, L"4588", 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each row keeps one row's arranged failure out of the next. Service 0 is
        // pointed at it before the transport runs.
        CloudPrintServer server("127.0.5.12", kToken);
        m_settings.SetService(0, server.BaseUrl());
        c.arrange(server);
        TokenSpec spec;
        // Token() would name m_server as the issuer, so the token is built here for this row's
        // server, or for a foreign issuer when the row wants it rejected.
        spec.issuer = c.badToken ? L"https://elsewhere.example/api" : server.BaseUrl();
        spec.token = std::wstring(kToken, kToken + strlen(kToken));
        JobTicketPtr ticket = CloudTicket(L"report.pdf", PersistedToken(spec));

        // Created inside the loop so that box 0 is this row's box.
        MessageBoxCatcher boxes;
        KorviaCloudPrint transport;
        EXPECT_EQ(transport.PrintJob(ticket.get(), m_dataPath.c_str(), m_lock), E_FAIL);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, c.caption);
        EXPECT_EQ(boxes.Boxes()[0].text, c.text == L"4588" ? ExplainedFailure(NotAuthorizedText()) : c.text);
        EXPECT_FALSE(PathExists(m_archivePath));
        EXPECT_TRUE(LockIsFree(m_lock));
        // The token is checked before anything is sent, so a rejected one causes no request at
        // all.
        if (c.badToken) {
            EXPECT_TRUE(server.Requests().empty());
        }
    }
}

// Covers the success box, a coded failure and an alert from the service, since each of them needs
// the reading-order flag.
TEST_F(KorviaCloudPrintTest, RightToLeftLanguagesReadTheBoxesRightToLeft) {
    ASSERT_TRUE(LoadTexts(L"he-IL"));
    ASSERT_TRUE(TextResourceLoader::IsRightToLeftLanguage());
    {
        // The inner block ends both helpers before the second pair is created, so the
        // left-to-right part counts its boxes from zero.
        MessageBoxFlags flags;
        ASSERT_TRUE(flags.Installed());
        MessageBoxCatcher boxes;
        EXPECT_EQ(Print(), S_OK);
        m_server.FailJobCreation({500, "", "", ""});
        EXPECT_EQ(Print(), E_FAIL);
        m_server.FailJobCreation(
            {500, "x", "\xd7\xa9\xd7\x92\xd7\x99\xd7\x90\xd7\x94", "\xd7\x94\xd7\xa9\xd7\xa8\xd7\xaa"});
        EXPECT_EQ(Print(), E_FAIL);
        ASSERT_EQ(boxes.Boxes().size(), 3u);
        EXPECT_EQ(boxes.Boxes()[1].caption, TextResourceLoader::LoadStringW(1021).Std());
        EXPECT_EQ(boxes.Boxes()[2].caption, L"\u05e9\u05d2\u05d9\u05d0\u05d4");
        // Count and value in parentheses: three entries, one per box. Braces would make a list of
        // two different numbers.
        EXPECT_EQ(flags.Flags(), std::vector<UINT>(3, MB_RTLREADING));
    }
    ASSERT_TRUE(LoadTexts(L"en-US"));
    MessageBoxFlags flags;
    MessageBoxCatcher boxes;
    // An empty failure makes the service accept jobs again, as the S_OK below shows.
    m_server.FailJobCreation({});
    EXPECT_EQ(Print(), S_OK);
    EXPECT_EQ(flags.Flags(), std::vector<UINT>(1, 0u));
}

// An archive is made only from a data file the driver has finished with. One that is still open is
// sent as it is, under the entry name.
TEST_F(KorviaCloudPrintTest, ADataFileStillHeldByTheDriverGoesOutUnpacked) {
    std::wstring held = m_dir.File(L"held.PRN");
    auto driver = std::make_unique<DriverFile>(held);
    ASSERT_TRUE(driver->Write(m_data));
    // The driver holds the file until the service has the job, so the transport has already
    // found it held, however slowly it got there.
    std::thread finish([&] {
        // Needs its own thread because PrintJob blocks this one. The time limit lets the thread
        // end, and the join below return, even if no job ever arrives.
        WaitUntil([&] { return !m_server.Jobs().empty(); }, 15000);
        driver->Close();
    });
    MessageBoxCatcher boxes;
    JobTicketPtr ticket = CloudTicket(L"held.doc", Token());
    KorviaCloudPrint transport;
    EXPECT_EQ(transport.PrintJob(ticket.get(), held.c_str(), m_lock), S_OK);
    // Joined before the ASSERT that follows: leaving the test with a joinable thread would end the
    // whole process.
    finish.join();
    std::vector<CloudPrintServer::Job> jobs = m_server.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].fileName, "held.ps");
    EXPECT_TRUE(jobs[0].data == m_data);
    EXPECT_FALSE(PathExists(held + L".zip"));
}

// The job runs on another thread because a Windows mutex can be taken again by the thread that
// owns it; only a different thread can see that it is held.
TEST_F(KorviaCloudPrintTest, TheDeviceLockIsHeldWhileTheBoxIsOpen) {
    // A start value PrintJob is not expected to return, so a result that was never written cannot
    // pass for S_OK.
    HRESULT result = E_PENDING;
    std::thread job([&] { result = Print(); });  // no catcher on that thread: the box stays
    FoundMessageBox box = FindMessageBox(kSuccessCaption, 15000);
    ASSERT_NE(box.window, nullptr);
    EXPECT_FALSE(LockIsFree(m_lock));
    AnswerMessageBox(box.window);
    // The result may be read only after the join, since the other thread writes it without a lock.
    job.join();
    EXPECT_EQ(result, S_OK);
    EXPECT_TRUE(LockIsFree(m_lock));
}

// Service 0 stays registered while the printer is moved to number 5. The last check shows that not
// even a preliminary request goes to the old service.
TEST_F(KorviaCloudPrintTest, TheServiceComesFromThePrintersDeviceSetting) {
    CloudPrintServer other("127.0.5.13", kToken);
    m_settings.SetService(5, other.BaseUrl());
    m_settings.SetServiceNumber(kPrinter, 5);
    TokenSpec spec;
    spec.issuer = other.BaseUrl();
    spec.token = std::wstring(kToken, kToken + strlen(kToken));
    JobTicketPtr ticket = CloudTicket(L"report.pdf", PersistedToken(spec));
    MessageBoxCatcher boxes;
    KorviaCloudPrint transport;
    EXPECT_EQ(transport.PrintJob(ticket.get(), m_dataPath.c_str(), m_lock), S_OK);
    EXPECT_EQ(other.Jobs().size(), 1u);
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(KorviaCloudPrintTest, AnArchivePathThatWouldNotFitSendsTheDataUnpacked) {
    // A data path of 257 units: with ".zip" it would be cut, and a cut path names another file.
    std::wstring folder = m_dir.Path() + L"\\";
    // Path, fill, one backslash and eight characters add up to 257; with a 60 unit path the fill
    // is 188. The temporary path with its backslash must stay under 248 units, or the unsigned
    // subtraction wraps. With ".zip" the result is 261 units, over MAX_PATH's 260.
    size_t fill = 257 - folder.size() - 1 - 8;  // "\" and "long.PRN"
    folder += std::wstring(fill, L'd');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    std::wstring data = folder + L"\\long.PRN";
    ASSERT_EQ(data.size(), 257u);
    ASSERT_TRUE(WriteWholeFile(data, m_data));
    MessageBoxCatcher boxes;
    JobTicketPtr ticket = CloudTicket(L"long.pdf", Token());
    KorviaCloudPrint transport;
    EXPECT_EQ(transport.PrintJob(ticket.get(), data.c_str(), m_lock), S_OK);
    ASSERT_EQ(m_server.Jobs().size(), 1u);
    EXPECT_EQ(m_server.Jobs()[0].fileName, "long.ps");
    EXPECT_TRUE(m_server.Jobs()[0].data == m_data);
    EXPECT_EQ(ReadWholeFile(data), m_data);
    // The file goes first, because RemoveDirectoryW removes only an empty folder.
    DeleteFileW(data.c_str());
    RemoveDirectoryW(folder.c_str());
}

// Transports whose archive steps fail the way the system can fail.
class ThrowingArchive : public KorviaCloudPrint {
public:
    // The first three values make WriteArchive throw; OnDelete lets the archive be written and
    // throws when it is to be deleted.
    enum class Failure { OutOfMemory, Standard, Other, OnDelete };
    explicit ThrowingArchive(Failure failure) : m_failure(failure) {}

protected:
    int WriteArchive(const wchar_t* archivePath, const wchar_t* dataFilePath,
                     const CKString& entryName) override {
        switch (m_failure) {
            case Failure::OutOfMemory:
                throw std::bad_alloc();
            case Failure::Standard:
                throw std::runtime_error("archive disk on fire");
            case Failure::Other:
                // Not a std::exception, so only a catch-all handler can stop it and there is no
                // message to show.
                throw 42;
            // OnDelete needs a real archive on disk, otherwise its test could not show that the
            // file is removed.
            default:
                return KorviaCloudPrint::WriteArchive(archivePath, dataFilePath, entryName);
        }
    }
    void DeleteArchive(const wchar_t* archivePath) override {
        // Throws before the base class has deleted anything, so the archive can disappear only by
        // a way that does not go through this override.
        if (m_failure == Failure::OnDelete) throw std::logic_error("cannot delete");
        KorviaCloudPrint::DeleteArchive(archivePath);
    }

private:
    Failure m_failure;
};

// A failed archive costs the user a report box, not the job: the data goes out raw and the success
// box follows as the second one.
TEST_F(KorviaCloudPrintTest, AFailureWhileArchivingIsReportedAndTheJobGoesOutUnpacked) {
    struct GuardCase {
        ThrowingArchive::Failure failure;
        const wchar_t* shown;
    };
    const GuardCase cases[] = {
        {ThrowingArchive::Failure::OutOfMemory, L"bad allocation"},
        {ThrowingArchive::Failure::Standard, L"archive disk on fire"},
        {ThrowingArchive::Failure::Other, L"An unexpected failure occurred."},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.shown);
        // The server keeps its jobs across the rows, so each row counts from where the last one
        // ended.
        size_t before = m_server.Jobs().size();
        MessageBoxCatcher boxes;
        ThrowingArchive transport(c.failure);
        EXPECT_EQ(Print(transport), S_OK);
        ASSERT_EQ(boxes.Boxes().size(), 2u);
        const std::wstring& report = boxes.Boxes()[0].text;
        EXPECT_EQ(boxes.Boxes()[0].caption, L"Program Failure");
        // rfind with start position 0 matches only at the beginning, so this asks whether the
        // report starts with the expected text.
        EXPECT_EQ(report.rfind(c.shown, 0), 0u) << report;
        EXPECT_NE(report.find(L"Where: KorviaCloudPrint::PrintJob"), std::wstring::npos) << report;
        // The expected text pins a position in the transport's source. Moving code there changes
        // the report, and this string has to follow.
        EXPECT_NE(report.find(L"Source: korviacloudprint, line 107"), std::wstring::npos) << report;
        EXPECT_EQ(boxes.Boxes()[1].caption, kSuccessCaption);
        ASSERT_EQ(m_server.Jobs().size(), before + 1);
        EXPECT_EQ(m_server.Jobs().back().fileName, "report.ps");
        EXPECT_TRUE(m_server.Jobs().back().data == m_data);
        EXPECT_FALSE(PathExists(m_archivePath));
    }
}

// Unlike a failure while archiving, this one ends the job: a report box first, then the coded
// failure with 0000 and the printer's name.
TEST_F(KorviaCloudPrintTest, AnUnexpectedFailureIsReportedWithThePrinterAndFailsTheJob) {
    MessageBoxCatcher boxes;
    ThrowingArchive transport(ThrowingArchive::Failure::OnDelete);
    EXPECT_EQ(Print(transport), E_FAIL);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_NE(boxes.Boxes()[0].text.find(L"cannot delete"), std::wstring::npos);
    EXPECT_NE(boxes.Boxes()[0].text.find(L"Source: korviacloudprint, line 176"), std::wstring::npos);
    EXPECT_EQ(boxes.Boxes()[1].caption, kServiceName);
    EXPECT_EQ(boxes.Boxes()[1].text,
              CodedFailure(L"0000 (unexpected failure with the printer Cloud Transport Printer)"));
    // The archive does not stay behind even then.
    EXPECT_FALSE(PathExists(m_archivePath));
    EXPECT_TRUE(LockIsFree(m_lock));
}

// Calls the static function directly, so it needs neither server nor files. The results keep
// backslashes, even for input with forward slashes.
TEST(KorviaCloudPrintEntryName, TheDocumentNameStaysInsideTheArchiveWithItsExtensionMadePs) {
    struct NameCase {
        const wchar_t* document;
        const wchar_t* entry;
    };
    // The last dot of the whole cleaned name starts the extension, even inside a folder:
    // "dir.d\file" gives "dir.ps". A dot at the very start does not count, so ".profile" keeps its
    // name and gains ".ps", whereas "a\..\.profile" first becomes "a\.profile", whose dot is no
    // longer first, and ends as "a\.ps". Drives, server and share, and the parts "." and ".." are
    // dropped before that; if nothing remains, the name is "document.ps".
    const NameCase cases[] = {{L"report.pdf", L"report.ps"},
                              {L"a.b.c", L"a.b.ps"},
                              {L".profile", L".profile.ps"},
                              {L"notes", L"notes.ps"},
                              {L"x.", L"x.ps"},
                              {L"dir.d\\file", L"dir.ps"},
                              {L".a.b", L".a.ps"},
                              // What stays inside the archive.
                              {L"C:\\Users\\bob\\Secret\\..\\..\\x.pdf", L"Users\\bob\\Secret\\x.ps"},
                              {L"\\\\server\\share\\a.pdf", L"a.ps"},
                              {L"//server/share/a.pdf", L"a.ps"},
                              {L"\\\\?\\UNC\\server\\share\\d\\a.pdf", L"d\\a.ps"},
                              {L"\\\\?\\C:\\x\\a.pdf", L"x\\a.ps"},
                              {L"..\\..\\evil.pdf", L"evil.ps"},
                              {L"/etc/passwd", L"etc\\passwd.ps"},
                              {L"a\\.\\b\\\\c.pdf", L"a\\b\\c.ps"},
                              {L"C:report.pdf", L"report.ps"},
                              {L"a\\..\\.profile", L"a\\.ps"},
                              // Nothing usable: the fixed name.
                              {L"", L"document.ps"},
                              {L"..", L"document.ps"},
                              {L".", L"document.ps"},
                              {L"C:", L"document.ps"},
                              {L"C:\\", L"document.ps"},
                              {L"\\\\server\\share", L"document.ps"},
                              {L"..\\..", L"document.ps"}};
    for (const NameCase& c : cases)
        EXPECT_EQ(KorviaCloudPrint::EntryNameOf(c.document), c.entry) << c.document;
}

}  // namespace
