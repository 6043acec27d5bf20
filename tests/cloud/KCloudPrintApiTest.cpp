// The cloud client against the test cloud print service on loopback addresses: the protocol, the
// token's protection and where it may go, the service's answers, and uploads.
#include <windows.h>
#include <psapi.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "CloudPrintServer.h"
#include "CloudTestSupport.h"
#include "KCloudPrintAPI.h"
#include "TestPaths.h"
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

// All the bytes of a literal, NULs inside included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// A file type that the service names in its list is taken only when it is a well-formed media
// type; anything else leaves the built-in type. Either way the upload goes out with its
// Authorization header and not one header more than an upload of a well-behaved service.
TEST_F(KCloudPrintApiTest, HostileFileTypesFallBackToTheBuiltInTypeAndAddNoHeader) {
    std::wstring file = m_dir.File(L"typed.PRN.zip");
    ASSERT_TRUE(WriteWholeFile(file, TestPattern(5000)));
    auto upload = [&](const std::string& zipType, std::string& jobType) {
        m_server.SetMimeTypeValue("zip", zipType);
        KCloudPrintAPI client(m_printer, 0);
        CKString zip = L"zip", name = file, jobName = L"typed", path = file;
        size_t before = m_server.Requests().size();
        bool sent = Restore(client, Token(m_server.BaseUrl())) && client.IsMimeTypeSupported(zip) &&
                    client.CreateJob(name, jobName) && client.SendJob(path);
        std::vector<CloudPrintServer::Request> requests = m_server.Requests();
        jobType = m_server.Jobs().empty() ? std::string() : m_server.Jobs().back().mimeType;
        return sent && requests.size() == before + 3 ? requests.back() : CloudPrintServer::Request();
    };
    std::string jobType;
    CloudPrintServer::Request clean = upload("", jobType);
    ASSERT_EQ(clean.method, "PUT");
    ASSERT_EQ(clean.contentType, "application/zip");
    std::multiset<std::string> cleanHeaders(clean.headerNames.begin(), clean.headerNames.end());

    struct TypeCase {
        const char* what;
        std::string value;
        std::string sent;
    };
    const TypeCase cases[] = {
        {"a header added", "application/zip\r\nX-Injected: yes", "application/zip"},
        {"a bare line feed", "application/zip\nX-Injected: yes", "application/zip"},
        {"a bare carriage return", "application/zip\rX-Injected: yes", "application/zip"},
        {"the header block cut", Bytes("application/zip\0"), "application/zip"},
        {"a NUL inside", Bytes("application/x\0Authorization: none"), "application/zip"},
        {"a tab", "application/zip\t", "application/zip"},
        {"not ASCII", "application/z\xc3\xafp", "application/zip"},
        {"a line separator", "application/zip\xe2\x80\xa8X-Injected: yes", "application/zip"},
        {"no subtype", "application/", "application/zip"},
        {"no type", "/zip", "application/zip"},
        {"no slash", "zip", "application/zip"},
        {"a space in the type", "application /zip", "application/zip"},
        {"two slashes", "application/zip/x", "application/zip"},
        {"parameters", "application/x-zip; charset=\"binary\"", "application/x-zip; charset=\"binary\""},
        {"another well-formed type", "application/vnd.korvia+zip", "application/vnd.korvia+zip"},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.what);
        CloudPrintServer::Request request = upload(c.value, jobType);
        ASSERT_EQ(request.method, "PUT");
        EXPECT_EQ(jobType, c.sent);
        EXPECT_EQ(request.contentType, c.sent);
        EXPECT_EQ(request.authorization, std::string("Bearer ") + kToken);
        EXPECT_EQ(std::multiset<std::string>(request.headerNames.begin(), request.headerNames.end()),
                  cleanHeaders);
    }
}

TEST_F(KCloudPrintApiTest, RedirectsAreNotFollowed) {
    CloudPrintServer elsewhere("127.0.5.4", kToken);
    KCloudPrintAPI client(m_printer, 0);
    ASSERT_TRUE(Restore(client, Token(m_server.BaseUrl())));
    std::wstring target = elsewhere.BaseUrl() + L"/mimetypes";
    m_server.RedirectTo(std::string(target.begin(), target.end()));
    CKString zip = L"zip", name = L"a.ps", jobName = L"a";
    EXPECT_FALSE(client.IsMimeTypeSupported(zip));
    EXPECT_FALSE(client.CreateJob(name, jobName));
    EXPECT_EQ(client.GetHttpStatus(), 307u);
    EXPECT_TRUE(elsewhere.Requests().empty());
    EXPECT_EQ(m_server.Requests().size(), 2u);
}

// A secure address is only spoken to over TLS: a service there that answers in plain HTTP gets a
// TLS hello at most, never a request or the token, and the call fails.
TEST_F(KCloudPrintApiTest, ASecureServiceIsSpokenToOnlyOverTls) {
    std::wstring secure = L"https://127.0.5.1:" + std::to_wstring(m_server.Port()) + L"/api";
    m_settings.SetService(6, secure);
    m_settings.SetTimeoutSeconds(2);
    KCloudPrintAPI client(m_printer, 6);
    ASSERT_TRUE(Restore(client, Token(secure)));
    CKString name = L"a.ps", jobName = L"a";
    EXPECT_FALSE(client.CreateJob(name, jobName));
    EXPECT_EQ(client.GetHttpStatus(), 0u);
    // The service records what it got once the client has given up the connection.
    WaitUntil([&] { return !m_server.Requests().empty(); }, 3000);
    for (const CloudPrintServer::Request& request : m_server.Requests()) {
        EXPECT_TRUE(request.method.empty()) << request.method << " " << request.path;
        EXPECT_EQ(request.raw.find(kToken), std::string::npos);
        // A TLS handshake record holding a client hello of version 1.2 (which TLS 1.3 names too).
        ASSERT_GE(request.raw.size(), 11u);
        EXPECT_EQ(static_cast<unsigned char>(request.raw[0]), 0x16);
        EXPECT_EQ(static_cast<unsigned char>(request.raw[5]), 0x01);
        EXPECT_EQ(static_cast<unsigned char>(request.raw[9]), 0x03);
        EXPECT_EQ(static_cast<unsigned char>(request.raw[10]), 0x03);
    }
}

// The token of the memory search, each unit XOR 0x5A. The plain token exists in this process only
// where the client puts it: the service that accepts it runs in a process of its own, which also
// makes the token data.
constexpr unsigned char kMaskedToken[] = {
    0x38, 0x0d, 0x0c, 0x2e, 0x38, 0x69, 0x10, 0x6f, 0x16, 0x02, 0x14, 0x36, 0x03, 0x02, 0x10, 0x30,
    0x3b, 0x19, 0x6b, 0x6a, 0x38, 0x68, 0x2e, 0x36, 0x38, 0x33, 0x6a, 0x2d, 0x17, 0x0e, 0x13, 0x20,
    0x14, 0x1e, 0x0f, 0x68, 0x14, 0x20, 0x3d, 0x6f, 0x03, 0x0d, 0x10, 0x30, 0x00, 0x1d, 0x0c, 0x37,
    0x00, 0x68, 0x32, 0x2a, 0x3b, 0x37, 0x2e, 0x29, 0x38, 0x0d, 0x6f, 0x2c, 0x39, 0x12, 0x1c, 0x23};
constexpr size_t kMaskedLength = sizeof(kMaskedToken);
volatile unsigned char g_mask = 0x5A;  // read at run time: the compiler cannot unmask ahead

// Units first to first + count of the token at bytes, UTF-16 (step 2) or 8-bit (step 1).
bool IsTokenAt(const BYTE* bytes, size_t step, unsigned char mask, size_t first = 0,
               size_t count = kMaskedLength) {
    for (size_t k = 0; k < count; ++k) {
        if ((bytes[k * step] ^ mask) != kMaskedToken[first + k]) return false;
        if (step == 2 && bytes[k * 2 + 1] != 0) return false;
    }
    return true;
}

// Places in this process's writable memory where the token lies, in UTF-16 or in 8-bit form, each
// with the printable text in front of it. Its first or its last 40 units are enough: a block given
// back to the heap has its start overwritten by the heap's own links.
std::vector<std::string> FindToken() {
    const unsigned char mask = g_mask;
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    const size_t part = 40, parts[] = {0, kMaskedLength - part};
    std::vector<std::string> found;
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    auto* at = static_cast<BYTE*>(system.lpMinimumApplicationAddress);
    MEMORY_BASIC_INFORMATION region{};
    while (at < system.lpMaximumApplicationAddress && VirtualQuery(at, &region, sizeof(region))) {
        if (region.State == MEM_COMMIT && (region.Protect & writable) && !(region.Protect & PAGE_GUARD)) {
            const BYTE* bytes = static_cast<const BYTE*>(region.BaseAddress);
            size_t size = region.RegionSize;
            for (size_t i = 0; i + part <= size; ++i) {
                for (size_t first : parts) {
                    if ((bytes[i] ^ mask) != kMaskedToken[first]) continue;
                    bool wide = i + 2 * part <= size && IsTokenAt(bytes + i, 2, mask, first, part);
                    if (!wide && !IsTokenAt(bytes + i, 1, mask, first, part)) continue;
                    char where[80];
                    std::snprintf(where, sizeof(where), "%p (%s, from unit %zu) after \"",
                                  static_cast<const void*>(bytes + i), wide ? "UTF-16" : "8-bit", first);
                    std::string text = where;
                    for (size_t b = i >= 64 ? i - 64 : 0; b < i; ++b)
                        if (bytes[b] >= 0x20 && bytes[b] < 0x7F) text += static_cast<char>(bytes[b]);
                    found.push_back(text + "\"");
                    break;
                }
            }
        }
        at = static_cast<BYTE*>(region.BaseAddress) + region.RegionSize;
    }
    return found;
}

// Stands in for WinHTTP's send call in kcomms.dll: checks that the header block carries the token
// in its Authorization line, and fails the send, as if the service could not be reached. WinHTTP
// keeps a copy of the headers it is given in its request object, and frees it unwiped once the
// request is closed (Wine's also formats them for its trace buffer): that copy is the system's,
// out of the program's reach. Standing in for the call keeps the search to the program's own
// copies.
class SendRequestStandIn {
public:
    SendRequestStandIn() : m_slot(ImportSlot(GetModuleHandleW(L"kcomms.dll"), "winhttp.dll", "WinHttpSendRequest")) {
        if (!m_slot) return;
        s_tokenHeaders = 0;
        m_original = *m_slot;
        Put(reinterpret_cast<void*>(&Send));
    }
    ~SendRequestStandIn() {
        if (m_slot) Put(m_original);
    }
    SendRequestStandIn(const SendRequestStandIn&) = delete;
    SendRequestStandIn& operator=(const SendRequestStandIn&) = delete;

    bool Installed() const { return m_slot != nullptr; }
    // Header blocks seen whose Authorization line was "Bearer " and the token, given with their length.
    int TokenHeaders() const { return s_tokenHeaders; }

private:
    static BOOL WINAPI Send(HINTERNET, LPCWSTR headers, DWORD length, LPVOID, DWORD, DWORD, DWORD_PTR) {
        const wchar_t line[] = L"\r\nAuthorization: Bearer ";
        const size_t lineLength = ARRAYSIZE(line) - 1;
        if (headers && length != static_cast<DWORD>(-1)) {
            std::wstring_view block(headers, length);
            size_t at = block.find(line);
            if (at != std::wstring_view::npos && block.size() - at - lineLength == kMaskedLength + 2 &&
                IsTokenAt(reinterpret_cast<const BYTE*>(headers + at + lineLength), 2, g_mask) &&
                block.substr(block.size() - 2) == L"\r\n")
                ++s_tokenHeaders;
        }
        SetLastError(ERROR_WINHTTP_CANNOT_CONNECT);
        return FALSE;
    }

    // The slot of the module's import table where the function's address is kept. kcomms binds
    // the HTTP library on its first call (a delay-loaded import): this linker does not name the
    // delay-load descriptors in the image's directory, so they are also looked for in the image's
    // sections, each eight aligned 32-bit words with attributes 1 (addresses relative to the image)
    // and the library's name. Until the first call the slot holds the module's own binding stub;
    // the stand-in put there is called instead, and the stub goes back afterwards.
    static void** ImportSlot(HMODULE module, const char* library, const char* function) {
        if (!module) return nullptr;
        auto* base = reinterpret_cast<BYTE*>(module);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const DWORD imageSize = nt->OptionalHeader.SizeOfImage;
        auto inImage = [imageSize](DWORD rva, DWORD size) {
            return rva != 0 && rva < imageSize && size <= imageSize - rva;
        };
        auto namesLibrary = [&](DWORD nameRva) {
            const size_t length = std::strlen(library);
            return inImage(nameRva, static_cast<DWORD>(length + 1)) &&
                   _strnicmp(reinterpret_cast<const char*>(base + nameRva), library, length + 1) == 0;
        };
        // The function's slot in a table of names and the table of slots beside it.
        auto slotIn = [&](DWORD namesRva, DWORD slotsRva) -> void** {
            if (!inImage(namesRva, sizeof(IMAGE_THUNK_DATA)) || !inImage(slotsRva, sizeof(IMAGE_THUNK_DATA)))
                return nullptr;
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesRva);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + slotsRva);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), function) == 0)
                    return reinterpret_cast<void**>(&slots->u1.Function);
            }
            return nullptr;
        };

        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (imports.VirtualAddress) {
            for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
                 entry->Name; ++entry)
                if (namesLibrary(entry->Name))
                    if (void** slot = slotIn(entry->OriginalFirstThunk, entry->FirstThunk)) return slot;
        }
        auto delayedSlot = [&](const IMAGE_DELAYLOAD_DESCRIPTOR& d) -> void** {
            if (d.Attributes.AllAttributes != 1 || !namesLibrary(d.DllNameRVA)) return nullptr;
            return slotIn(d.ImportNameTableRVA, d.ImportAddressTableRVA);
        };
        const IMAGE_DATA_DIRECTORY& delayed = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
        if (delayed.VirtualAddress) {
            for (auto* d = reinterpret_cast<IMAGE_DELAYLOAD_DESCRIPTOR*>(base + delayed.VirtualAddress);
                 d->DllNameRVA; ++d)
                if (void** slot = delayedSlot(*d)) return slot;
        }
        IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
        for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
            const DWORD size = std::min(section->Misc.VirtualSize, section->SizeOfRawData);
            for (DWORD at = 0; at + sizeof(IMAGE_DELAYLOAD_DESCRIPTOR) <= size; at += sizeof(DWORD)) {
                auto* d = reinterpret_cast<IMAGE_DELAYLOAD_DESCRIPTOR*>(base + section->VirtualAddress + at);
                if (void** slot = delayedSlot(*d)) return slot;
            }
        }
        return nullptr;
    }

    void Put(void* value) {
        DWORD old = 0;
        VirtualProtect(m_slot, sizeof(void*), PAGE_READWRITE, &old);
        *m_slot = value;
        VirtualProtect(m_slot, sizeof(void*), old, &old);
    }

    static inline int s_tokenHeaders = 0;
    void** m_slot;
    void* m_original = nullptr;
};

// The test service in a process of its own, until the end of the test.
class ServiceProcess {
public:
    ServiceProcess(const std::string& address, const std::wstring& tokenDataFile) {
        std::string masked = "x5a:";
        for (unsigned char c : kMaskedToken) {
            char hex[3];
            std::snprintf(hex, sizeof(hex), "%02x", c);
            masked += hex;
        }
        std::wstring line = L"\"" + TestProgramDirectory() + L"..\\tools\\cloudserver.exe\" " +
                            std::wstring(address.begin(), address.end()) + L" " +
                            std::wstring(masked.begin(), masked.end()) + L" 0 \"" + tokenDataFile + L"\"";
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
        if (!CreatePipe(&outRead, &outWrite, &inherit, 0) || !CreatePipe(&inRead, &inWrite, &inherit, 0)) return;
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
        m_output.reset(outRead);
        m_input.reset(inWrite);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inRead;
        startup.hStdOutput = outWrite;
        startup.hStdError = outWrite;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                           &startup, &info)) {
            m_process.reset(info.hProcess);
            CloseHandle(info.hThread);
        }
        CloseHandle(outWrite);
        CloseHandle(inRead);
    }
    ~ServiceProcess() {
        if (!m_process) return;
        DWORD written = 0;
        WriteFile(m_input.get(), "\n", 1, &written, nullptr);
        if (WaitForSingleObject(m_process.get(), 10000) != WAIT_OBJECT_0) TerminateProcess(m_process.get(), 1);
    }

    // The base address it prints once it serves; empty when it does not.
    std::wstring BaseUrl() {
        std::string text;
        char c = 0;
        DWORD got = 0;
        while (m_process && text.find('\n') == std::string::npos && ReadFile(m_output.get(), &c, 1, &got, nullptr) && got)
            text += c;
        const std::string prefix = "serving ";
        if (text.compare(0, prefix.size(), prefix) != 0) return std::wstring();
        std::string url = text.substr(prefix.size(), text.find(' ', prefix.size()) - prefix.size());
        return std::wstring(url.begin(), url.end());
    }

private:
    UniqueHandle m_process, m_output, m_input;
};

TEST_F(KCloudPrintApiTest, TheTokenIsNotLeftInMemoryOnceTheClientIsGone) {
    std::wstring tokenFile = m_dir.File(L"token.bin");
    ServiceProcess service("127.0.5.3", tokenFile);
    std::wstring base = service.BaseUrl();
    ASSERT_FALSE(base.empty());
    m_settings.SetService(7, base);
    std::string persisted = ReadWholeFile(tokenFile);
    ASSERT_FALSE(persisted.empty());
    std::vector<BYTE> tokenData(persisted.begin(), persisted.end());
    std::vector<std::string> found = FindToken();
    ASSERT_TRUE(found.empty()) << "the token is here before the client is: " << found[0];

    SendRequestStandIn send;
    ASSERT_TRUE(send.Installed());
    {
        KCloudPrintAPI client(m_printer, 7);
        ASSERT_TRUE(Restore(client, tokenData));
        CKString zip = L"zip", name = L"secret job.ps", jobName = L"secret job";
        EXPECT_FALSE(client.IsMimeTypeSupported(zip));
        EXPECT_FALSE(client.CreateJob(name, jobName));
        EXPECT_EQ(send.TokenHeaders(), 2);
        // While the client lives, the search finds its copy.
        EXPECT_FALSE(FindToken().empty());
        // Restoring again replaces the token without leaving the first copy behind.
        ASSERT_TRUE(Restore(client, tokenData));
        EXPECT_FALSE(client.CreateJob(name, jobName));
        EXPECT_EQ(send.TokenHeaders(), 3);
    }
    found = FindToken();
    EXPECT_TRUE(found.empty()) << found.size() << " copies, the first at " << found[0];
}

}  // namespace
