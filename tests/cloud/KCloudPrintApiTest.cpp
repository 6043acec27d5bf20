// The cloud client against the test cloud print service on loopback addresses: the protocol, the
// token's protection and where it may go, the service's answers, and uploads.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "CloudPrintServer.h"
#include "CloudTestSupport.h"
#include "KCloudPrintAPI.h"
#include "support/DriverFile.h"
#include "support/SpoolTestHelpers.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"

namespace {

constexpr char kToken[] = "c2VjcmV0LXRva2Vu";

class KCloudPrintApiTest : public ::testing::Test {
protected:
    KCloudPrintApiTest() : m_server("127.0.5.1", kToken) {
        m_settings.SetService(0, m_server.BaseUrl());
        m_settings.SetTimeoutSeconds(20);
    }

    std::vector<BYTE> Token(const std::wstring& issuer) {
        TokenSpec spec;
        spec.issuer = issuer;
        return PersistedToken(spec);
    }

    // A client for service 0 whose token was restored.
    bool Restore(KCloudPrintAPI& client, const std::vector<BYTE>& token, bool checkExpiry = false) {
        ByteBuffer data = AsByteBuffer(token);
        return client.RestoreEncryptedUserTokenData(data, checkExpiry);
    }

    CloudPrintServer m_server;
    CloudSettings m_settings;
    TempDirectory m_dir{L"cloud client"};
    CKString m_printer = L"Cloud Client Printer";
};

TEST_F(KCloudPrintApiTest, DeliversAJobInTheProtocolsOrderWithTheBearerToken) {
    ASSERT_TRUE(m_server.IsListening());
    std::string data = TestPattern(300000);
    std::wstring file = m_dir.File(L"job.PRN.zip");
    ASSERT_TRUE(WriteWholeFile(file, data));

    KCloudPrintAPI client(m_printer, 0);
    ASSERT_TRUE(Restore(client, Token(m_server.BaseUrl())));
    CKString zip = L"zip", fileName = file, jobName = L"Quarterly report.pdf";
    ASSERT_TRUE(client.IsMimeTypeSupported(zip));
    ASSERT_TRUE(client.CreateJob(fileName, jobName));
    EXPECT_EQ(client.GetHttpStatus(), 201u);
    CKString path = file;
    ASSERT_TRUE(client.SendJob(path));
    EXPECT_EQ(client.GetHttpStatus(), 200u);
    EXPECT_FALSE(client.GetKCloudAPIResponse().HaveAlertMessage());

    std::vector<CloudPrintServer::Request> requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method + " " + requests[0].path, "GET /api/mimetypes");
    EXPECT_EQ(requests[1].method + " " + requests[1].path, "POST /api/jobs");
    EXPECT_EQ(requests[2].method + " " + requests[2].path, "PUT /api/jobs/job-1/content");
    for (const auto& request : requests) EXPECT_EQ(request.authorization, std::string("Bearer ") + kToken);
    // Streamed with its length announced.
    EXPECT_FALSE(requests[2].chunked);
    EXPECT_EQ(requests[2].contentLength, data.size());

    std::vector<CloudPrintServer::Job> jobs = m_server.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].fileName, "job.PRN.zip");  // the name, never the local path
    EXPECT_EQ(jobs[0].jobName, "Quarterly report.pdf");
    EXPECT_EQ(jobs[0].printer, "Cloud Client Printer");
    EXPECT_EQ(jobs[0].client, "cloud_client_tests.exe");
    EXPECT_EQ(jobs[0].mimeType, "application/zip");
    EXPECT_EQ(jobs[0].uploadType, "application/zip");
    EXPECT_TRUE(jobs[0].data == data);

    EXPECT_EQ(client.GetJobName(), L"Quarterly report.pdf");
    KCloudAPIJob expected;
    CKString submitted = L"2015-03-07T16:05:09Z";
    expected.SetSubmissionDate(submitted);
    EXPECT_EQ(client.GetJobSubmissionTime(), expected.GetFriendlySubmissionDate());
}

TEST_F(KCloudPrintApiTest, AsksTheServiceOnceWhichTypesItTakes) {
    m_server.AcceptZip(false);
    KCloudPrintAPI client(m_printer, 0);
    ASSERT_TRUE(Restore(client, Token(m_server.BaseUrl())));
    struct TypeCase {
        const wchar_t* extension;
        bool supported;
    };
    for (TypeCase c :
         {TypeCase{L"zip", false}, TypeCase{L"ps", true}, TypeCase{L".PS", true}, TypeCase{L"docx", false}}) {
        CKString extension = c.extension;
        EXPECT_EQ(client.IsMimeTypeSupported(extension), c.supported) << c.extension;
    }
    EXPECT_EQ(m_server.Requests().size(), 1u);

    // Without the archive the entry name goes out as PostScript.
    CKString entry = L"report.ps", jobName = L"report.pdf";
    ASSERT_TRUE(client.CreateJob(entry, jobName));
    EXPECT_EQ(m_server.Jobs().at(0).mimeType, "application/postscript");
}

TEST_F(KCloudPrintApiTest, RestoresOnlyItsOwnTokenDataForTheServiceThatIssuedIt) {
    std::vector<BYTE> good = Token(m_server.BaseUrl());
    ASSERT_FALSE(good.empty());
    // The persisted form never shows the token.
    std::string bytes(good.begin(), good.end());
    EXPECT_EQ(bytes.find(kToken), std::string::npos);

    TokenSpec machine;
    machine.issuer = m_server.Origin() + L"/other/path";  // the same service: same origin
    machine.machineScope = true;
    TokenSpec expired;
    expired.issuer = m_server.BaseUrl();
    expired.expires = L"2001-01-01T00:00:00Z";
    TokenSpec foreign;
    foreign.issuer = L"https://print.example.com/api";
    TokenSpec otherPort;
    otherPort.issuer = L"http://127.0.5.1:1/api";
    std::vector<BYTE> tampered = good;
    tampered[tampered.size() / 2] ^= 0x55;

    struct RestoreCase {
        const char* what;
        std::vector<BYTE> data;
        bool checkExpiry;
        bool restored;
    };
    const RestoreCase cases[] = {
        {"our token", good, false, true},
        {"protected for the machine", PersistedToken(machine), false, true},
        {"expired, left to the service", PersistedToken(expired), false, true},
        {"expired, checked", PersistedToken(expired), true, false},
        {"valid, checked", good, true, true},
        {"issued by another service", PersistedToken(foreign), false, false},
        {"issued on another port", PersistedToken(otherPort), false, false},
        {"tampered", tampered, false, false},
        {"empty", {}, false, false},
        {"not protected data", std::vector<BYTE>(bytes.begin(), bytes.begin() + 40), false, false},
    };
    for (const RestoreCase& c : cases) {
        KCloudPrintAPI client(m_printer, 0);
        EXPECT_EQ(Restore(client, c.data, c.checkExpiry), c.restored) << c.what;
        // A client without a token sends nothing.
        CKString zip = L"zip";
        if (!c.restored) {
            EXPECT_FALSE(client.IsMimeTypeSupported(zip)) << c.what;
        }
    }
    for (const auto& request : m_server.Requests())
        EXPECT_EQ(request.authorization, std::string("Bearer ") + kToken);

    // Text that could end a header line is no token: nothing is persisted for it.
    KCloudUserToken bad;
    CKString issuer = m_server.BaseUrl(), injected = L"abc\r\nX-Evil: 1";
    bad.SetPrimaryURL(issuer);
    bad.SetUserToken(injected);
    ByteBuffer data;
    EXPECT_FALSE(KCloudPrintAPI::CreateEncryptedUserTokenData(bad, false, data));
    EXPECT_EQ(data.getDword(), 0u);
}

TEST_F(KCloudPrintApiTest, TheServiceAddressComesFromTheSettingOfTheServiceNumber) {
    CloudPrintServer second("127.0.5.2", kToken);
    m_settings.SetService(3, second.BaseUrl() + L"/");
    KCloudPrintAPI client(m_printer, 3);
    ASSERT_TRUE(Restore(client, Token(second.BaseUrl())));
    CKString zip = L"zip";
    EXPECT_TRUE(client.IsMimeTypeSupported(zip));
    EXPECT_EQ(second.Requests().size(), 1u);
    EXPECT_EQ(m_server.Requests().size(), 0u);

    // A token for service 0 is not sent to service 3.
    KCloudPrintAPI mismatched(m_printer, 3);
    EXPECT_FALSE(Restore(mismatched, Token(m_server.BaseUrl())));

    // No address, or one that would carry the token in clear beyond this machine: no service.
    struct AddressCase {
        const wchar_t* url;
    };
    for (AddressCase c :
         {AddressCase{L""}, AddressCase{L"http://192.0.2.10/api"}, AddressCase{L"ftp://127.0.0.1/api"},
          AddressCase{L"http://user:pw@127.0.5.1/api"}, AddressCase{L"not an address"}}) {
        if (*c.url) {
            m_settings.SetService(4, c.url);
        } else {
            m_settings.RemoveService(4);
        }
        KCloudPrintAPI refused(m_printer, 4);
        EXPECT_FALSE(Restore(refused, Token(c.url))) << c.url;
    }
}

TEST_F(KCloudPrintApiTest, FailedCallsLeaveTheStatusAndTheServicesAlert) {
    KCloudPrintAPI client(m_printer, 0);
    ASSERT_TRUE(Restore(client, Token(m_server.BaseUrl())));
    m_server.FailJobCreation({503, "busy", "Service busy", "The service is busy. Try again in a minute."});
    CKString name = L"a.ps", jobName = L"a";
    EXPECT_FALSE(client.CreateJob(name, jobName));
    EXPECT_EQ(client.GetHttpStatus(), 503u);
    KCloudAPIResponse& response = client.GetKCloudAPIResponse();
    EXPECT_TRUE(response.HaveAlertMessage());
    EXPECT_EQ(response.GetAlertTitle(), L"Service busy");
    EXPECT_EQ(response.GetAlertMessage(), L"The service is busy. Try again in a minute.");

    // SendJob needs a job.
    CKString file = m_dir.File(L"a.PRN");
    ASSERT_TRUE(WriteWholeFile(file.Std(), "data"));
    size_t before = m_server.Requests().size();
    EXPECT_FALSE(client.SendJob(file));
    EXPECT_EQ(m_server.Requests().size(), before);

    // A later success clears the alert.
    m_server.FailJobCreation({});
    EXPECT_TRUE(client.CreateJob(name, jobName));
    EXPECT_FALSE(client.GetKCloudAPIResponse().HaveAlertMessage());

    m_server.FailUpload({401, "expired", "Signed out", "Your session ended."});
    EXPECT_FALSE(client.SendJob(file));
    EXPECT_EQ(client.GetHttpStatus(), 401u);
    EXPECT_EQ(client.GetKCloudAPIResponse().GetAlertTitle(), L"Signed out");

    // A token the service does not know.
    TokenSpec stranger;
    stranger.issuer = m_server.BaseUrl();
    stranger.token = L"b3RoZXI=";
    KCloudPrintAPI unknown(m_printer, 0);
    ASSERT_TRUE(Restore(unknown, PersistedToken(stranger)));
    EXPECT_FALSE(unknown.CreateJob(name, jobName));
    EXPECT_EQ(unknown.GetHttpStatus(), 401u);
}

TEST_F(KCloudPrintApiTest, AFileStillBeingWrittenIsUploadedWhenItsWriterIsDone) {
    std::wstring file = m_dir.File(L"growing.PRN");
    std::string data = TestPattern(200000, 3);
    std::thread writer = DriverFile::WriteSlowly(file, data, 20000, 100);
    ASSERT_TRUE(WaitUntil([&] { return PathExists(file); }, 5000));

    KCloudPrintAPI client(m_printer, 0);
    ASSERT_TRUE(Restore(client, Token(m_server.BaseUrl())));
    CKString name = L"growing.ps", jobName = L"growing", path = file;
    ASSERT_TRUE(client.CreateJob(name, jobName));
    EXPECT_TRUE(client.SendJob(path));
    writer.join();
    ASSERT_EQ(m_server.Jobs().size(), 1u);
    EXPECT_TRUE(m_server.Jobs()[0].data == data);
}

TEST_F(KCloudPrintApiTest, LargeFilesAreStreamed) {
    m_server.SetKeepLimit(0);
    PROCESS_MEMORY_COUNTERS before{};
    before.cb = sizeof(before);
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof(before)));
    std::wstring file = m_dir.File(L"large.PRN");
    const uint64_t size = 48ull * 1024 * 1024 + 5;
    {
        HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(out, INVALID_HANDLE_VALUE);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        SetFilePointerEx(out, end, nullptr, FILE_BEGIN);
        SetEndOfFile(out);
        CloseHandle(out);
    }
    KCloudPrintAPI client(m_printer, 0);
    ASSERT_TRUE(Restore(client, Token(m_server.BaseUrl())));
    CKString name = L"large.ps", jobName = L"large", path = file;
    ASSERT_TRUE(client.CreateJob(name, jobName));
    ASSERT_TRUE(client.SendJob(path));
    EXPECT_EQ(m_server.Jobs().at(0).uploadSize, size);
    // Neither side held the file in memory (the service here only counts the bytes).
    PROCESS_MEMORY_COUNTERS after{};
    after.cb = sizeof(after);
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof(after)));
    EXPECT_LT(after.PeakWorkingSetSize, before.PeakWorkingSetSize + 16 * 1024 * 1024);
}

TEST_F(KCloudPrintApiTest, ASlowServiceIsWaitedForUpToTheTimeLimit) {
    KCloudPrintAPI client(m_printer, 0);
    ASSERT_TRUE(Restore(client, Token(m_server.BaseUrl())));
    m_server.SetDelayMs(1500);
    CKString name = L"slow.ps", jobName = L"slow";
    EXPECT_TRUE(client.CreateJob(name, jobName));

    m_settings.SetTimeoutSeconds(1);
    m_server.SetDelayMs(4000);
    ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(client.CreateJob(name, jobName));
    EXPECT_LT(MsSince(start), 3500u);
    EXPECT_EQ(client.GetHttpStatus(), 0u);
    EXPECT_FALSE(client.GetKCloudAPIResponse().HaveAlertMessage());
}

}  // namespace
