#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A cloud print service for tests and manual runs: speaks the client's protocol (libs/kcomms/
// CLOUD.md) over plain HTTP on a loopback address, records every request, job and uploaded byte,
// and can be told to misbehave. Base address: http://<address>:<port>/api
class CloudPrintServer {
public:
    struct Alert {
        int status = 0;  // 0: behave
        std::string code, title, message;
    };
    struct Request {
        std::string method;
        std::string path;
        std::string authorization;  // the header as it came
        std::string contentType;
        bool chunked = false;
        uint64_t contentLength = 0;
        std::vector<std::string> headerNames;  // every header's name, in lower case, in order
        std::string raw;  // a connection that sent no HTTP head: its first bytes (a TLS hello)
    };
    struct Job {
        std::string id;
        std::string fileName;
        std::string jobName;
        std::string mimeType;
        std::string printer;
        std::string client;
        bool uploaded = false;
        std::string uploadType;  // Content-Type of the upload
        uint64_t uploadSize = 0;
        std::string data;  // the uploaded bytes, up to the keep limit
    };

    // acceptedToken: the bearer token the service takes; any other gets 401.
    CloudPrintServer(const std::string& address, const std::string& acceptedToken, USHORT port = 0);
    ~CloudPrintServer();
    CloudPrintServer(const CloudPrintServer&) = delete;
    CloudPrintServer& operator=(const CloudPrintServer&) = delete;

    bool IsListening() const { return m_listener != INVALID_SOCKET; }
    USHORT Port() const { return m_port; }
    std::wstring BaseUrl() const;
    std::wstring Origin() const;  // without the path

    // Behaviour. Each takes effect from the next request.
    void AcceptZip(bool accept);
    void AnswerUnauthorized(const Alert& alert);  // every request gets this 401 (status 0: off)
    void FailJobCreation(const Alert& alert);
    void FailUpload(const Alert& alert);
    void SetDelayMs(DWORD delayMs);                      // before every answer
    void SetSubmissionTime(const std::string& iso8601);  // "" leaves it out of the answers
    void SetKeepLimit(size_t bytes);                     // uploaded bytes kept per job
    // The MIME type value the list of types gives for an extension ("zip", "ps", "pdf"), bytes as
    // they are (control characters and NUL included); "" gives the usual one back.
    void SetMimeTypeValue(const std::string& extension, const std::string& value);
    void RedirectTo(const std::string& location);  // every request gets 307 to there ("": off)
    void SetJobNameAnswer(const std::string& name);  // the job name in the answers ("": the client's)

    std::vector<Request> Requests() const;
    std::vector<Job> Jobs() const;
    bool WaitForUploads(size_t count, DWORD timeoutMs) const;

private:
    void Serve();
    void HandleConnection(SOCKET client);
    bool StopRequested(DWORD waitMs) const;

    std::string m_address;
    std::string m_token;
    SOCKET m_listener = INVALID_SOCKET;
    USHORT m_port = 0;
    HANDLE m_stop = nullptr;
    bool m_winsock = false;

    mutable std::mutex m_lock;
    bool m_acceptZip = true;
    Alert m_unauthorized, m_jobFailure, m_uploadFailure;
    DWORD m_delayMs = 0;
    std::string m_submissionTime = "2015-03-07T16:05:09Z";
    size_t m_keepLimit = 64 * 1024 * 1024;
    std::map<std::string, std::string> m_typeValues;
    std::string m_redirect;
    std::string m_jobNameAnswer;
    std::vector<Request> m_requests;
    std::vector<Job> m_jobs;
    int m_nextJob = 1;

    std::thread m_thread;
    std::vector<std::thread> m_connections;
};
