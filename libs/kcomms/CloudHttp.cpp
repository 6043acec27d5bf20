#include "CloudHttp.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <vector>

namespace {

// Protocols a secure connection may use; the values of newer headers, where older ones lack them.
constexpr DWORD kTls12 = 0x00000800;
constexpr DWORD kTls13 = 0x00002000;
constexpr DWORD kUploadChunk = 256 * 1024;

CKString QueryHeader(HINTERNET request, DWORD info, const wchar_t* name = WINHTTP_HEADER_NAME_BY_INDEX) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, info, name, WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return CKString();
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, info, name, text.data(), &size, WINHTTP_NO_HEADER_INDEX))
        return CKString();
    return CKString(text.data());
}

bool WriteAll(HINTERNET request, const void* data, DWORD size) {
    const BYTE* at = static_cast<const BYTE*>(data);
    while (size > 0) {
        DWORD written = 0;
        if (!WinHttpWriteData(request, at, size, &written) || written == 0) return false;
        at += written;
        size -= written;
    }
    return true;
}

bool StreamFile(HINTERNET request, HANDLE file, ULONGLONG size) {
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
    std::vector<BYTE> chunk(kUploadChunk);
    while (size > 0) {
        DWORD wanted = size < kUploadChunk ? static_cast<DWORD>(size) : kUploadChunk;
        DWORD got = 0;
        // A file that ends early would leave the request short of its announced length.
        if (!ReadFile(file, chunk.data(), wanted, &got, nullptr) || got == 0) return false;
        if (!WriteAll(request, chunk.data(), got)) return false;
        size -= got;
    }
    return true;
}

// The Authorization header's text is wiped before its memory goes back.
class SecretText {
public:
    explicit SecretText(std::wstring text) : m_text(std::move(text)) {}
    ~SecretText() { SecureZeroMemory(m_text.data(), m_text.size() * sizeof(wchar_t)); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    const std::wstring& Get() const { return m_text; }

private:
    std::wstring m_text;
};

}  // namespace

bool CloudServiceAddress::IsLoopbackHost(const CKString& host) {
    if (host.CompareNoCase(L"localhost") == 0) return true;
    IN_ADDR ipv4{};
    if (InetPtonW(AF_INET, host.GetString(), &ipv4) == 1) return ipv4.S_un.S_un_b.s_b1 == 127;
    CKString bare = host;
    if (bare.GetLength() >= 2 && bare.GetAt(0) == L'[') bare = bare.Mid(1, bare.GetLength() - 2);
    IN6_ADDR ipv6{};
    if (InetPtonW(AF_INET6, bare.GetString(), &ipv6) == 1) {
        static const BYTE loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return memcmp(ipv6.s6_addr, loopback, 16) == 0;
    }
    return false;
}

bool CloudServiceAddress::Parse(const CKString& url) {
    *this = CloudServiceAddress();
    CKString text = url;
    text.Trim();
    if (text.IsEmpty()) return false;
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    wchar_t scheme[16] = {}, host[256] = {}, user[8] = {}, password[8] = {}, path[1024] = {}, extra[8] = {};
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = ARRAYSIZE(scheme);
    parts.lpszHostName = host;
    parts.dwHostNameLength = ARRAYSIZE(host);
    parts.lpszUserName = user;
    parts.dwUserNameLength = ARRAYSIZE(user);
    parts.lpszPassword = password;
    parts.dwPasswordLength = ARRAYSIZE(password);
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = ARRAYSIZE(path);
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = ARRAYSIZE(extra);
    if (!WinHttpCrackUrl(text.GetString(), 0, 0, &parts)) return false;
    if (user[0] || password[0] || extra[0] || host[0] == L'\0') return false;
    if (parts.nScheme == INTERNET_SCHEME_HTTPS) {
        m_secure = true;
    } else if (parts.nScheme == INTERNET_SCHEME_HTTP) {
        // A bearer token never travels in clear beyond this machine.
        if (!IsLoopbackHost(host)) return false;
        m_secure = false;
    } else {
        return false;
    }
    m_host = host;
    m_port = parts.nPort;
    m_basePath = path;
    while (!m_basePath.IsEmpty() && m_basePath.GetAt(m_basePath.GetLength() - 1) == L'/')
        m_basePath.Truncate(m_basePath.GetLength() - 1);
    return true;
}

CKString CloudServiceAddress::Origin() const {
    CKString origin;
    origin.Format(L"%s://%s:%u", m_secure ? L"https" : L"http", m_host.GetString(),
                  static_cast<unsigned>(m_port));
    return origin.MakeLower();
}

CKString EncodePathSegment(const CKString& segment) {
    static const char kHex[] = "0123456789ABCDEF";
    std::wstring out;
    for (unsigned char c : segment.GetAsUtf8()) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<wchar_t>(c);
        } else {
            out += L'%';
            out += static_cast<wchar_t>(kHex[c >> 4]);
            out += static_cast<wchar_t>(kHex[c & 15]);
        }
    }
    return CKString(out);
}

bool RunCloudHttpExchange(const CloudServiceAddress& address, CloudHttpExchange& exchange) {
    exchange.answered = false;
    exchange.status = 0;
    exchange.answer.clear();

    bool loopback = CloudServiceAddress::IsLoopbackHost(address.Host());
    UniqueInternet session(WinHttpOpen(
        L"Korvia Cloud Print", loopback ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return false;
    int timeout = static_cast<int>(exchange.timeoutMs);
    WinHttpSetTimeouts(session.get(), timeout, timeout, timeout, timeout);
    if (address.IsSecure()) {
        DWORD protocols = kTls12 | kTls13;
        if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                              sizeof(protocols))) {
            protocols = kTls12;  // systems that do not know TLS 1.3
            WinHttpSetOption(session.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols));
        }
    }

    CKString host = address.Host();
    if (host.GetLength() >= 2 && host.GetAt(0) == L'[') host = host.Mid(1, host.GetLength() - 2);
    UniqueInternet connection(WinHttpConnect(session.get(), host.GetString(), address.Port(), 0));
    if (!connection) return false;
    CKString path = address.BasePath() + exchange.path;
    UniqueInternet request(WinHttpOpenRequest(connection.get(), exchange.verb, path.GetString(), nullptr,
                                              WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              address.IsSecure() ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return false;
    // The wait for the answer's head has a time limit of its own.
    DWORD answerTimeout = exchange.timeoutMs;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &answerTimeout,
                     sizeof(answerTimeout));
    // A redirect would carry the bearer token to wherever the answer points.
    DWORD disable = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof(disable));

    std::wstring headers = L"Accept: application/json\r\n";
    if (!exchange.contentType.IsEmpty()) headers += L"Content-Type: " + exchange.contentType.Std() + L"\r\n";
    SecretText allHeaders(headers + L"Authorization: Bearer " + exchange.bearerToken.Std() + L"\r\n");

    bool upload = exchange.uploadFile != INVALID_HANDLE_VALUE;
    ULONGLONG length = upload ? exchange.uploadSize : exchange.body.size();
    if (length > 0xFFFFFFFFull) return false;  // WinHTTP announces at most 4 GiB - 1
    if (!WinHttpSendRequest(request.get(), allHeaders.Get().c_str(), static_cast<DWORD>(-1),
                            WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(length), 0))
        return false;
    bool sent = upload ? StreamFile(request.get(), exchange.uploadFile, exchange.uploadSize)
                       : exchange.body.empty() || WriteAll(request.get(), exchange.body.data(),
                                                           static_cast<DWORD>(exchange.body.size()));
    if (!sent || !WinHttpReceiveResponse(request.get(), nullptr)) return false;

    DWORD status = 0, size = sizeof(status);
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
        return false;
    exchange.status = status;
    exchange.statusText = QueryHeader(request.get(), WINHTTP_QUERY_STATUS_TEXT);
    exchange.answerContentType = QueryHeader(request.get(), WINHTTP_QUERY_CONTENT_TYPE);
    exchange.requestId = QueryHeader(request.get(), WINHTTP_QUERY_CUSTOM, L"X-Request-Id");
    exchange.retryAfter = QueryHeader(request.get(), WINHTTP_QUERY_CUSTOM, L"Retry-After");

    char buffer[16384];
    for (;;) {
        DWORD got = 0;
        if (!WinHttpReadData(request.get(), buffer, sizeof(buffer), &got)) return false;
        if (got == 0) break;
        if (exchange.answer.size() + got > kLargestAnswer) return false;
        exchange.answer.append(buffer, got);
    }
    exchange.answered = true;
    return true;
}
