/*
 * Sends one HTTP request to a cloud service over WinHTTP and collects the answer.
 * CloudServiceAddress::Parse first splits and checks the base URL; RunCloudHttpExchange then opens
 * session, connection and request in that order, applies the TLS and redirect settings before
 * anything is sent, and streams a file or an in-memory body. Results go back into the same
 * CloudHttpExchange that described the request. The media type and path segment helpers prepare
 * values that callers put into it.
 */
#include "CloudHttp.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <cwchar>
#include <vector>

namespace {

// Protocols a secure connection may use; the values of newer headers, where older ones lack them.
constexpr DWORD kTls12 = 0x00000800;
constexpr DWORD kTls13 = 0x00002000;
// Bounds the memory an upload needs, whatever the size of the file.
constexpr DWORD kUploadChunk = 256 * 1024;

// Asks twice: the first call fails on purpose and reports the size needed in bytes. A missing
// header fails with another error and comes back as an empty text, just as an empty header does.
CKString QueryHeader(HINTERNET request, DWORD info, const wchar_t* name = WINHTTP_HEADER_NAME_BY_INDEX) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, info, name, WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return CKString();
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, info, name, text.data(), &size, WINHTTP_NO_HEADER_INDEX))
        return CKString();
    return CKString(text.data());
}

// WinHttpWriteData may take fewer bytes than offered, so the rest is offered again. A write of
// zero bytes counts as failure, or the loop would not end.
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

// Moves the caller's file pointer: reading starts at the beginning wherever it stood. With 256 KiB
// chunks, 600 KiB goes out as 256, 256 and 88 KiB.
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

// A header value that could end its line, add another or cut the header block short.
bool HasControl(const wchar_t* text, size_t length) {
    // Goes by length rather than up to a terminator, so an embedded NUL is found too.
    for (size_t i = 0; i < length; ++i)
        if (text[i] < 0x20 || text[i] == 0x7F) return true;
    return false;
}

// The NUL test is needed because wcschr also matches the terminator of its search string.
bool IsTokenCharacter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
           (c != L'\0' && wcschr(L"!#$%&'*+-.^_`|~", c) != nullptr);
}

// Only TLS 1.2 or newer; a system that cannot be held to that gets no request.
bool RequireModernTls(HINTERNET session) {
    // The option replaces the whole set of allowed protocols, so a version left out of the mask is
    // switched off.
    DWORD protocols = kTls12 | kTls13;
    if (WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols))) return true;
    protocols = kTls12;  // systems that do not know TLS 1.3
    return WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols, sizeof(protocols)) != 0;
}

// A redirect would carry the bearer token to wherever the answer points: never followed, on the
// session and on the request.
bool RefuseRedirects(HINTERNET session) {
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    return WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy)) != 0;
}

// Must run before the request is sent. Redirects are switched off for plain requests too; the
// revocation check applies only where there is a certificate.
bool SecureRequest(HINTERNET request, bool secure) {
    DWORD disable = WINHTTP_DISABLE_REDIRECTS;
    if (!WinHttpSetOption(request, WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof(disable))) return false;
    if (!secure) return true;
    DWORD enable = WINHTTP_ENABLE_SSL_REVOCATION;
    return WinHttpSetOption(request, WINHTTP_OPTION_ENABLE_FEATURE, &enable, sizeof(enable)) != 0;
}

}  // namespace

// Judges the text alone, without a lookup: another name that happens to resolve to this machine is
// not loopback.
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

// Starts from a default object and fills in the host last, so a refused URL leaves an empty host
// and no values from an earlier call.
bool CloudServiceAddress::Parse(const CKString& url) {
    *this = CloudServiceAddress();
    CKString text = url;
    text.Trim();
    if (text.IsEmpty()) return false;
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    // The array sizes are also limits, because WinHttpCrackUrl fails when a part does not fit. The
    // parts that must be absent need only enough room to show that they are there.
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

// In "text/plain; charset=utf-8" the slash is at 4 and end is 10, so positions 0 to 3 and 5 to 9
// must be token characters, while the parameters need only be printable.
bool IsUsableMediaType(const CKString& value) {
    int length = value.GetLength();
    int slash = value.Find(L'/');
    int semicolon = value.Find(L';');
    int end = semicolon >= 0 ? semicolon : length;
    // Requires a character on both sides of the slash and the slash before any semicolon: "text/"
    // has its slash at 4 and end at 5, and is refused.
    if (slash <= 0 || slash >= end - 1) return false;
    for (int i = 0; i < length; ++i) {
        wchar_t c = value.GetAt(i);
        if (c < 0x20 || c > 0x7E) return false;  // printable ASCII only
        if (i < end && i != slash && !IsTokenCharacter(c)) return false;
    }
    return true;
}

// Works on UTF-8 bytes, so one character can become several escapes: "a/é" gives "a%2F%C3%A9". "%"
// is escaped as well, so encoding a text twice changes it.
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

// Blocks the calling thread until the answer is complete or a step fails. A true result says only
// that an answer arrived: a 404 or 500 returns true as well, so callers must look at status. The
// document member is reset here but not filled.
bool RunCloudHttpExchange(const CloudServiceAddress& address, CloudHttpExchange& exchange) {
    exchange.answered = false;
    exchange.status = 0;
    exchange.answer.clear();
    exchange.document = JsonValue();

    // A loopback service is reached directly; other hosts go through the system's default proxy
    // settings.
    bool loopback = CloudServiceAddress::IsLoopbackHost(address.Host());
    UniqueInternet session(WinHttpOpen(
        L"Korvia Cloud Print", loopback ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return false;
    int timeout = static_cast<int>(exchange.timeoutMs);
    // The limits cover resolving, connecting, sending and receiving separately, so a whole
    // exchange can last longer than timeoutMs.
    WinHttpSetTimeouts(session.get(), timeout, timeout, timeout, timeout);
    if (address.IsSecure() && !RequireModernTls(session.get())) return false;
    if (!RefuseRedirects(session.get())) return false;

    CKString host = address.Host();
    // The brackets of an IPv6 host belong to the URL form and are dropped for the connection.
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
    if (!SecureRequest(request.get(), address.IsSecure())) return false;

    // The header block carries the token: built in a secret text, and handed over with its length
    // (never up to a NUL, which could cut the Authorization header off).
    const CKString& contentType = exchange.contentType;
    // The content type and the token are the only variable parts of the header block, so checking
    // both covers all of it.
    if (HasControl(contentType.GetString(), contentType.GetLength()) ||
        HasControl(exchange.bearerToken.Data(), exchange.bearerToken.Length()))
        return false;
    SecretText headers;
    headers.Append(L"Accept: application/json\r\n");
    if (!contentType.IsEmpty()) {
        headers.Append(L"Content-Type: ");
        headers.Append(contentType.GetString(), contentType.GetLength());
        headers.Append(L"\r\n");
    }
    headers.Append(L"Authorization: Bearer ");
    headers.Append(exchange.bearerToken);
    headers.Append(L"\r\n");

    bool upload = exchange.uploadFile != INVALID_HANDLE_VALUE;
    ULONGLONG length = upload ? exchange.uploadSize : exchange.body.size();
    // The casts to DWORD below depend on this check: a length of 0x100000000 would be announced as
    // 0.
    if (length > 0xFFFFFFFFull) return false;  // WinHTTP announces at most 4 GiB - 1
    if (!WinHttpSendRequest(request.get(), headers.Data(), static_cast<DWORD>(headers.Length()),
                            WINHTTP_NO_REQUEST_DATA, 0, static_cast<DWORD>(length), 0))
        return false;
    // The announced length must be matched exactly before the answer is awaited. When a file is
    // given, body is ignored.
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
        // A failure here returns false with status and part of the body already stored, so callers
        // must go by the result or by answered.
        if (!WinHttpReadData(request.get(), buffer, sizeof(buffer), &got)) return false;
        if (got == 0) break;
        // Tested before appending, so a body of exactly kLargestAnswer bytes is accepted and one
        // byte more ends the exchange.
        if (exchange.answer.size() + got > kLargestAnswer) return false;
        exchange.answer.append(buffer, got);
    }
    exchange.answered = true;
    return true;
}
