/*
 * Answers a cloud print protocol over plain HTTP and keeps what clients sent, so tests can check
 * it afterwards. Serve accepts connections on one thread and gives each its own thread in
 * HandleConnection, which reads one request through Connection, records it, picks an answer and
 * closes the socket. Settings, recorded requests and jobs share m_lock; a request copies the
 * settings once, so the lock is not held while it waits on the network. A client creates a job
 * with POST first, then uploads its file with PUT under the id it was given.
 */
#include "CloudPrintServer.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <map>

#include "CloudJson.h"

namespace {

// Bounds a request head, a chunk-size line and the kept part of bodies other than PUT. The check
// comes before the next read, so the buffer can pass it by up to one 64 KiB read.
constexpr size_t kLongestHead = 64 * 1024;
// Applies to each recv on its own, so a slow client that keeps sending is not cut off after 30
// seconds.
constexpr DWORD kSocketTimeoutMs = 30000;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 307:
            return "Temporary Redirect";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

std::string Utf8(const CKString& text) { return text.GetAsUtf8(); }

// Reads from a connection with a buffer of bytes that arrived past what was asked for.
class Connection {
public:
    explicit Connection(SOCKET socket) : m_socket(socket) {}

    // The head is returned with its closing blank line, which the header parser relies on; bytes
    // after it stay in m_pending for the body. On failure nothing is removed, so Pending still
    // shows what arrived.
    bool ReadHead(std::string& head) {
        for (;;) {
            size_t end = m_pending.find("\r\n\r\n");
            if (end != std::string::npos) {
                head = m_pending.substr(0, end + 4);
                m_pending.erase(0, end + 4);
                return true;
            }
            if (m_pending.size() > kLongestHead || !Fill()) return false;
        }
    }

    // What arrived and was not taken (the start of a connection that sent no HTTP head).
    const std::string& Pending() const { return m_pending; }

    // Up to count bytes; false when the peer ended first.
    bool Read(uint64_t count, std::string& kept, size_t keepLimit, uint64_t& total) {
        while (count > 0) {
            if (m_pending.empty() && !Fill()) return false;
            size_t take = static_cast<size_t>(std::min<uint64_t>(count, m_pending.size()));
            // Bytes past the keep limit are still read and counted, only not stored: with a limit
            // of 10, 8 bytes kept and 5 arriving, 2 are appended and total grows by 5.
            if (kept.size() < keepLimit) kept.append(m_pending, 0, std::min(take, keepLimit - kept.size()));
            m_pending.erase(0, take);
            count -= take;
            total += take;
        }
        return true;
    }

    bool ReadLine(std::string& line) {
        for (;;) {
            size_t end = m_pending.find("\r\n");
            if (end != std::string::npos) {
                line = m_pending.substr(0, end);
                m_pending.erase(0, end + 2);
                return true;
            }
            if (m_pending.size() > kLongestHead || !Fill()) return false;
        }
    }

    bool ReadChunked(std::string& kept, size_t keepLimit, uint64_t& total) {
        for (;;) {
            std::string line;
            if (!ReadLine(line)) return false;
            // The size is hexadecimal, so a line of 1A means 26 bytes; parsing stops at the first
            // other character, which skips a chunk extension.
            uint64_t size = std::strtoull(line.c_str(), nullptr, 16);
            if (size == 0) {
                while (ReadLine(line) && !line.empty()) {
                }
                return true;
            }
            std::string ignored;
            // A line break must follow the chunk's data at once; any text before it means that
            // size and data disagree.
            if (!Read(size, kept, keepLimit, total) || !ReadLine(ignored) || !ignored.empty()) return false;
        }
    }

    bool Send(const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            int sent = send(m_socket, bytes.data() + at,
                            static_cast<int>(std::min<size_t>(bytes.size() - at, 65536)), 0);
            if (sent <= 0) return false;
            at += sent;
        }
        return true;
    }

private:
    bool Fill() {
        char buffer[65536];
        int got = recv(m_socket, buffer, sizeof(buffer), 0);
        if (got <= 0) return false;
        m_pending.append(buffer, got);
        return true;
    }

    SOCKET m_socket;
    // Bytes received but not yet taken. One recv often brings the head and the start of the body
    // together, so both must be read through the same Connection.
    std::string m_pending;
};

std::string ErrorBody(const CloudPrintServer::Alert& alert) {
    JsonObjectWriter error;
    error.Add("code", CKString::FromUtf8(alert.code.c_str()));
    if (!alert.title.empty()) error.Add("title", CKString::FromUtf8(alert.title.c_str()));
    if (!alert.message.empty()) error.Add("message", CKString::FromUtf8(alert.message.c_str()));
    return JsonObjectWriter().AddRaw("error", error.Text()).Text();
}

// value goes in with its length, unlike the other strings, so that a NUL inside it does not end it
// early.
std::string MimeTypeJson(const char* id, const std::string& value, const char* extension, bool supported) {
    return JsonObjectWriter()
        .Add("id", CKString::FromUtf8(id))
        .Add("value", CKString::FromUtf8(value.data(), static_cast<int>(value.size())))
        .Add("extension", CKString::FromUtf8(extension))
        .Add("supported", supported)
        .Text();
}

}  // namespace

CloudPrintServer::CloudPrintServer(const std::string& address, const std::string& acceptedToken, USHORT port)
    : m_address(address), m_token(acceptedToken) {
    WSADATA data;
    m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    // Manual reset, so that one SetEvent stays visible to the accept thread and to every
    // connection thread that is waiting out a delay.
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    // Any failure here leaves m_listener invalid and no thread started, so callers must check
    // IsListening before they use the server.
    if (listener == INVALID_SOCKET || inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
        bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 ||
        listen(listener, 16) != 0) {
        if (listener != INVALID_SOCKET) closesocket(listener);
        return;
    }
    int length = sizeof(local);
    // With port 0 the system picks a free port at bind; reading the address back is how Port and
    // BaseUrl learn it.
    getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);
    m_port = ntohs(local.sin_port);
    m_listener = listener;
    // Started last, because Serve uses m_stop and m_listener without a lock.
    m_thread = std::thread([this] { Serve(); });
}

CloudPrintServer::~CloudPrintServer() {
    // The order matters. Once the accept thread is joined, nobody adds to m_connections, so the
    // list can be walked without a lock. The connection threads still use m_stop and their
    // sockets, so the event and Winsock go only after the last of them has ended.
    if (m_stop) SetEvent(m_stop);
    if (m_thread.joinable()) m_thread.join();
    if (m_listener != INVALID_SOCKET) closesocket(m_listener);
    for (std::thread& connection : m_connections)
        if (connection.joinable()) connection.join();
    if (m_stop) CloseHandle(m_stop);
    if (m_winsock) WSACleanup();
}

std::wstring CloudPrintServer::Origin() const {
    return L"http://" + std::wstring(m_address.begin(), m_address.end()) + L":" + std::to_wstring(m_port);
}

std::wstring CloudPrintServer::BaseUrl() const { return Origin() + L"/api"; }

void CloudPrintServer::AcceptZip(bool accept) {
    // Connection threads copy the settings under the same lock, so each setter must take it; a
    // request already past that copy keeps the old value.
    std::lock_guard<std::mutex> hold(m_lock);
    m_acceptZip = accept;
}
void CloudPrintServer::AnswerUnauthorized(const Alert& alert) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_unauthorized = alert;
}
void CloudPrintServer::FailJobCreation(const Alert& alert) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_jobFailure = alert;
}
void CloudPrintServer::FailUpload(const Alert& alert) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_uploadFailure = alert;
}
void CloudPrintServer::SetDelayMs(DWORD delayMs) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_delayMs = delayMs;
}
void CloudPrintServer::SetSubmissionTime(const std::string& iso8601) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_submissionTime = iso8601;
}
void CloudPrintServer::SetKeepLimit(size_t bytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_keepLimit = bytes;
}
void CloudPrintServer::SetMimeTypeValue(const std::string& extension, const std::string& value) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Erasing the entry, rather than storing an empty value, makes the lookup in HandleConnection
    // fall back to the usual type.
    if (value.empty()) {
        m_typeValues.erase(extension);
    } else {
        m_typeValues[extension] = value;
    }
}
void CloudPrintServer::RedirectTo(const std::string& location) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_redirect = location;
}
void CloudPrintServer::SetJobNameAnswer(const std::string& name) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_jobNameAnswer = name;
}

std::vector<CloudPrintServer::Request> CloudPrintServer::Requests() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_requests;
}

std::vector<CloudPrintServer::Job> CloudPrintServer::Jobs() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_jobs;
}

bool CloudPrintServer::WaitForUploads(size_t count, DWORD timeoutMs) const {
    ULONGLONG start = GetTickCount64();
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Counts all finished uploads since the server started, not since this call. A job is
            // marked before its answer goes out, so the client may still be waiting when this
            // returns true.
            size_t uploaded =
                std::count_if(m_jobs.begin(), m_jobs.end(), [](const Job& job) { return job.uploaded; });
            if (uploaded >= count) return true;
        }
        if (GetTickCount64() - start >= timeoutMs) return false;
        Sleep(20);
    }
}

bool CloudPrintServer::StopRequested(DWORD waitMs) const {
    return WaitForSingleObject(m_stop, waitMs) == WAIT_OBJECT_0;
}

void CloudPrintServer::Serve() {
    while (!StopRequested(0)) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(m_listener, &ready);
        // Waiting at most 0.1 second lets the loop notice the stop event; a plain accept would
        // block until the next client came.
        timeval wait{0, 100000};
        if (select(0, &ready, nullptr, nullptr, &wait) <= 0) continue;
        SOCKET client = accept(m_listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        m_connections.emplace_back([this, client] { HandleConnection(client); });
    }
}

void CloudPrintServer::HandleConnection(SOCKET client) {
    DWORD timeout = kSocketTimeoutMs;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    Connection connection(client);
    std::string head;
    if (!connection.ReadHead(head)) {
        // Not HTTP (a TLS client hello, for one): kept for the tests to look at.
        Request nothing;
        nothing.raw = connection.Pending().substr(0, 4096);
        if (!nothing.raw.empty()) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_requests.push_back(nothing);
        }
        closesocket(client);
        return;
    }

    Request request;
    std::map<std::string, std::string> headers;
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    // For PUT /api/jobs/job-1/content HTTP/1.1 the spaces are at 3 and 27, so the path is the 23
    // characters from 4. With fewer than two spaces method and path stay empty.
    size_t space1 = requestLine.find(' '), space2 = requestLine.rfind(' ');
    if (space1 != std::string::npos && space2 > space1) {
        request.method = requestLine.substr(0, space1);
        request.path = requestLine.substr(space1 + 1, space2 - space1 - 1);
    }
    for (size_t at = lineEnd + 2; at < head.size();) {
        size_t end = head.find("\r\n", at);
        std::string line = head.substr(at, end - at);
        at = end + 2;
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            headers[Lower(line.substr(0, colon))] = Trimmed(line.substr(colon + 1));
            request.headerNames.push_back(Lower(line.substr(0, colon)));
        } else if (!line.empty()) {
            request.headerNames.push_back(Lower(line));  // a line that is no header at all
        }
    }
    // Missing headers read as empty strings, so a request with neither a length nor chunked
    // encoding counts as having no body.
    request.authorization = headers["authorization"];
    request.contentType = headers["content-type"];
    request.chunked = Lower(headers["transfer-encoding"]).find("chunked") != std::string::npos;
    request.contentLength = std::strtoull(headers["content-length"].c_str(), nullptr, 10);

    size_t keepLimit;
    Alert unauthorized, jobFailure, uploadFailure;
    DWORD delayMs;
    bool acceptZip;
    std::string submitted, redirect, jobNameAnswer;
    std::map<std::string, std::string> typeValues;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The request is recorded before its body is read, so tests see it even when the body
        // never completes.
        m_requests.push_back(request);
        keepLimit = m_keepLimit;
        unauthorized = m_unauthorized;
        jobFailure = m_jobFailure;
        uploadFailure = m_uploadFailure;
        delayMs = m_delayMs;
        acceptZip = m_acceptZip;
        submitted = m_submissionTime;
        redirect = m_redirect;
        jobNameAnswer = m_jobNameAnswer;
        typeValues = m_typeValues;
    }
    auto typeValue = [&](const std::string& extension, const char* usual) {
        auto found = typeValues.find(extension);
        return found == typeValues.end() ? std::string(usual) : found->second;
    };

    std::string body;
    uint64_t bodySize = 0;
    // The keep limit is for uploaded files; the protocol's own documents are always kept.
    size_t limit = request.method == "PUT" ? keepLimit : kLongestHead;
    // The body is read before the answer is chosen, even for a request that will be refused:
    // closing a socket with unread data can reset the connection and lose the answer.
    bool complete = request.chunked ? connection.ReadChunked(body, limit, bodySize)
                                    : connection.Read(request.contentLength, body, limit, bodySize);

    int status = 404;
    std::string answer = ErrorBody({404, "not-found", "", ""});
    const std::string api = "/api";
    std::string path =
        request.path.compare(0, api.size(), api) == 0 ? request.path.substr(api.size()) : std::string();

    std::string location;
    // The order decides which answer wins: an incomplete body comes before a redirect, a redirect
    // before the set refusal, and that before the token check, so a redirect or refusal also
    // reaches clients with a wrong token.
    if (!complete) {
        status = 400;
        answer = ErrorBody({400, "incomplete", "", ""});
    } else if (!redirect.empty()) {
        status = 307;
        location = redirect;
        answer = ErrorBody({307, "moved", "", ""});
    } else if (unauthorized.status != 0) {
        status = unauthorized.status;
        answer = ErrorBody(unauthorized);
    } else if (request.authorization != "Bearer " + m_token) {
        status = 401;
        answer = ErrorBody({401, "unauthorized", "Cloud Print", "Sign in again."});
    } else if (request.method == "GET" && path == "/mimetypes") {
        status = 200;
        // zip stays in the list when it is not accepted; only its supported flag turns false.
        answer = "{\"mimeTypes\":[" + MimeTypeJson("pdf", typeValue("pdf", "application/pdf"), "pdf", true) +
                 "," + MimeTypeJson("ps", typeValue("ps", "application/postscript"), "ps", true) + "," +
                 MimeTypeJson("zip", typeValue("zip", "application/zip"), "zip", acceptZip) + "]}";
    } else if (request.method == "POST" && path == "/jobs") {
        JsonValue document;
        if (!JsonValue::Parse(body, document) || document.Text("fileName").IsEmpty()) {
            status = 400;
            answer = ErrorBody({400, "bad-request", "", ""});
        } else if (jobFailure.status != 0) {
            status = jobFailure.status;
            answer = ErrorBody(jobFailure);
        } else {
            Job job;
            {
                // Held only to draw the number, so ids are unique. Two clients creating jobs at
                // once may still be added to m_jobs out of id order.
                std::lock_guard<std::mutex> hold(m_lock);
                job.id = "job-" + std::to_string(m_nextJob++);
            }
            job.fileName = Utf8(document.Text("fileName"));
            job.jobName = Utf8(document.Text("jobName"));
            job.mimeType = Utf8(document.Text("mimeType"));
            job.printer = Utf8(document.Text("printer"));
            job.client = Utf8(document.Text("client"));
            // Only the answer carries the replacement name; the recorded job keeps the name the
            // client sent.
            std::string answeredName = jobNameAnswer.empty() ? job.jobName : jobNameAnswer;
            JsonObjectWriter created;
            created.Add("id", CKString::FromUtf8(job.id.c_str()))
                .Add("name", CKString::FromUtf8(answeredName.data(), static_cast<int>(answeredName.size())))
                .Add("fileName", CKString::FromUtf8(job.fileName.c_str()))
                .Add("client", CKString::FromUtf8(job.client.c_str()))
                .Add("confirmationPin", L"4711")
                .AddRaw("parts", "[" +
                                     JsonObjectWriter()
                                         .Add("id", L"part-1")
                                         .Add("number", L"1")
                                         .Add("fileName", CKString::FromUtf8(job.fileName.c_str()))
                                         .AddRaw("mimeType", MimeTypeJson("", job.mimeType, "", true))
                                         .Text() +
                                     "]");
            std::lock_guard<std::mutex> hold(m_lock);
            m_jobs.push_back(job);
            status = 201;
            answer = JsonObjectWriter().AddRaw("job", created.Text()).Text();
        }
    } else if (request.method == "PUT" && path.compare(0, 6, "/jobs/") == 0 && path.size() > 14 &&
               path.compare(path.size() - 8, 8, "/content") == 0) {
        // Cuts the 6 characters of /jobs/ and the 8 of /content: from /jobs/job-1/content, 19
        // long, it takes 5 from position 6, job-1. The size check above ensures at least one
        // character.
        std::string id = path.substr(6, path.size() - 14);
        // Held until the job is filled in, because another connection's push_back could move the
        // vector's elements and leave job dangling.
        std::lock_guard<std::mutex> hold(m_lock);
        auto job = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job& j) { return j.id == id; });
        if (job == m_jobs.end()) {
            status = 404;
        } else if (uploadFailure.status != 0) {
            status = uploadFailure.status;
            answer = ErrorBody(uploadFailure);
        } else {
            // A set upload failure never gets here, so such a job stays not uploaded although its
            // bytes were read.
            job->uploaded = true;
            job->uploadType = request.contentType;
            job->uploadSize = bodySize;
            job->data = std::move(body);
            std::string answeredName = jobNameAnswer.empty() ? job->jobName : jobNameAnswer;
            JsonObjectWriter sent;
            sent.Add("id", CKString::FromUtf8(job->id.c_str()))
                .Add("name", CKString::FromUtf8(answeredName.data(), static_cast<int>(answeredName.size())));
            if (!submitted.empty()) sent.Add("submitted", CKString::FromUtf8(submitted.c_str()));
            status = 200;
            answer = JsonObjectWriter().AddRaw("job", sent.Text()).Text();
        }
    }

    // Waiting on the stop event instead of sleeping lets the destructor cut the delay short; the
    // client then gets no answer.
    if (delayMs && StopRequested(delayMs)) {
        closesocket(client);
        return;
    }
    std::string response = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                           "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                           std::to_string(answer.size()) + "\r\nConnection: close\r\nX-Request-Id: req-" +
                           std::to_string(GetTickCount64()) + "\r\n" +
                           (location.empty() ? std::string() : "Location: " + location + "\r\n") + "\r\n" +
                           answer;
    connection.Send(response);
    // Ends the sending side first, so the client sees the end of the stream after the whole
    // answer.
    shutdown(client, SD_SEND);
    closesocket(client);
}
