#pragma once
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// How the simulated printer treats a connection.
enum class PrinterBehaviour {
    Normal,               // reads to the sender's end, then closes its side
    SendsStatus,          // as Normal, answering every read with status bytes
    ResetsConnection,     // resets the connection after the first bytes
    NeverCloses,          // reads to the sender's end, then keeps the connection open until stopped
    StopsReading,         // accepts and reads nothing until ResumeReading
    TalksWithoutReading,  // as StopsReading, sending status bytes all the while
    TalksWithoutClosing,  // as NeverCloses, sending status bytes all the while after the sender's end
};

struct PrinterOptions {
    PrinterBehaviour behaviour = PrinterBehaviour::Normal;
    DWORD listenDelayMs = 0;     // starts listening this long after construction
    bool keepBytes = true;       // false only counts them (large jobs)
    int receiveBufferBytes = 0;  // the listening socket's SO_RCVBUF; 0 keeps the system's
    // A connection that brings nothing for this long is closed, as network printers close idle
    // ones; 0 keeps every connection until its sender ends it.
    DWORD idleCloseMs = 0;
};

// A raw-socket printer on its own loopback address at port 9100, served by one thread.
class PrinterSimulator {
public:
    explicit PrinterSimulator(const char* address, PrinterOptions options = PrinterOptions());
    ~PrinterSimulator();
    PrinterSimulator(const PrinterSimulator&) = delete;
    PrinterSimulator& operator=(const PrinterSimulator&) = delete;

    bool WaitUntilListening(DWORD timeoutMs);
    // A connection ended: closed after the sender's end, reset, or broken.
    bool WaitForJobs(int count, DWORD timeoutMs);
    // The sender shut its side (the whole job arrived).
    bool WaitForEndOfData(DWORD timeoutMs);
    void ResumeReading();

    std::string Received() const;
    uint64_t ReceivedCount() const { return m_receivedCount; }
    int Connections() const { return m_connections; }
    int JobsDone() const;
    // Performance counter readings (0 when not yet seen).
    LONGLONG FirstByteAt() const { return m_firstByteAt; }
    LONGLONG LastByteAt() const { return m_lastByteAt; }
    LONGLONG EndOfDataAt() const { return m_endOfDataAt; }
    // Connection times, for telling whether deliveries overlapped.
    LONGLONG AcceptedAt() const { return m_acceptedAt; }
    LONGLONG ClosedAt() const { return m_closedAt; }

    static LONGLONG Now();
    static double Seconds(LONGLONG from, LONGLONG to);

private:
    void Serve();
    void HandleConnection(SOCKET client);
    bool StopRequested(DWORD waitMs);

    std::string m_address;
    PrinterOptions m_options;
    HANDLE m_stop;
    HANDLE m_resume;
    HANDLE m_listening;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::string m_received;
    int m_jobsDone = 0;
    bool m_endOfData = false;
    std::atomic<uint64_t> m_receivedCount{0};
    std::atomic<int> m_connections{0};
    std::atomic<LONGLONG> m_firstByteAt{0}, m_lastByteAt{0}, m_endOfDataAt{0}, m_acceptedAt{0}, m_closedAt{0};
    std::thread m_thread;
};
