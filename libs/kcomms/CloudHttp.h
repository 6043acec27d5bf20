#pragma once
#include <windows.h>
#include <winhttp.h>

#include <string>

#include "CKString.h"
#include "CloudJson.h"
#include "SecretText.h"
#include "UniqueHandle.h"

struct WinHttpHandleTraits {
    static HINTERNET Empty() { return nullptr; }
    static void Close(HINTERNET handle) { WinHttpCloseHandle(handle); }
};
using UniqueInternet = UniqueResource<HINTERNET, WinHttpHandleTraits>;

// The base address of a cloud print service, checked: HTTPS anywhere, plain HTTP only to a
// loopback address (tests), no user name or password, no query or fragment.
class CloudServiceAddress {
public:
    bool Parse(const CKString& url);

    bool IsSecure() const { return m_secure; }
    const CKString& Host() const { return m_host; }
    INTERNET_PORT Port() const { return m_port; }
    const CKString& BasePath() const { return m_basePath; }  // no trailing "/"
    // "https://host:port" in lower case: two addresses with the same origin reach the same service.
    CKString Origin() const;

    static bool IsLoopbackHost(const CKString& host);

private:
    bool m_secure = true;
    CKString m_host;
    INTERNET_PORT m_port = 0;
    CKString m_basePath;
};

// One request to the service and its answer.
struct CloudHttpExchange {
    // The request.
    const wchar_t* verb = L"GET";
    CKString path;                             // below the base path, starting with "/"
    SecretText bearerToken;                    // goes into the Authorization header only
    CKString contentType;                      // of the body or the file: checked, never a raw value
    std::string body;                          // a JSON body, or
    HANDLE uploadFile = INVALID_HANDLE_VALUE;  // a file streamed from its start,
    ULONGLONG uploadSize = 0;                  // this many bytes of it
    DWORD timeoutMs = 120000;

    // The answer.
    bool answered = false;  // an HTTP answer arrived
    DWORD status = 0;
    CKString statusText;
    CKString answerContentType;
    CKString requestId;
    CKString retryAfter;
    std::string answer;  // the body, at most kLargestAnswer bytes
    JsonValue document;  // the body read as JSON once, for every use of the answer (null if none)
};

// The largest answer body taken; the service's answers are small JSON documents.
constexpr size_t kLargestAnswer = 1024 * 1024;

// Sends the request and reads the answer; false when no complete answer arrived. No request goes
// out with a header value that holds a control character (it could end the header or add one), and
// none to a secure address unless TLS 1.2 or newer is required, the certificate's revocation is
// checked and redirects are off; none follows a redirect.
bool RunCloudHttpExchange(const CloudServiceAddress& address, CloudHttpExchange& exchange);

// True for a media type that may go into a Content-Type header: printable ASCII only, in the form
// type/subtype with optional parameters after ";", type and subtype made of token characters.
bool IsUsableMediaType(const CKString& value);

// One path segment with every byte but the unreserved characters percent-encoded.
CKString EncodePathSegment(const CKString& segment);
