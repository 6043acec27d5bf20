#include "PrinterSimulator.h"

#include <ws2tcpip.h>

#include <chrono>
#include <vector>

namespace {

constexpr char kStatusBytes[] = "\x1b%-12345X@PJL USTATUS DEVICE\r\nCODE=10001\r\n\x0c";

// Linger switched on with a zero timeout asks closesocket to drop the connection at once instead
// of closing it in order.
void CloseWithReset(SOCKET s) {
    linger value{1, 0};
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&value), sizeof(value));
    closesocket(s);
}

bool Readable(SOCKET s, DWORD timeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    // timeval takes seconds and microseconds, so 1250 ms becomes 1 s and 250000 us.
    timeval timeout{static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
    return select(0, &readable, nullptr, nullptr, &timeout) > 0;
}

}  // namespace

// The three events are manual-reset: once set they stay set, so a stop or resume is seen by every
// later check.
PrinterSimulator::PrinterSimulator(const char* address, PrinterOptions options)
    : m_address(address),
      m_options(options),
      m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_resume(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_listening(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    // Started last, because Serve needs Winsock and the events ready.
    m_thread = std::thread([this] { Serve(); });
}

PrinterSimulator::~PrinterSimulator() {
    SetEvent(m_stop);
    SetEvent(m_resume);
    if (m_thread.joinable()) m_thread.join();
    CloseHandle(m_stop);
    CloseHandle(m_resume);
    CloseHandle(m_listening);
    WSACleanup();
}

LONGLONG PrinterSimulator::Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double PrinterSimulator::Seconds(LONGLONG from, LONGLONG to) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to - from) / static_cast<double>(frequency.QuadPart);
}

bool PrinterSimulator::StopRequested(DWORD waitMs) {
    return WaitForSingleObject(m_stop, waitMs) == WAIT_OBJECT_0;
}

bool PrinterSimulator::WaitUntilListening(DWORD timeoutMs) {
    return WaitForSingleObject(m_listening, timeoutMs) == WAIT_OBJECT_0;
}

// The count runs from construction, not from this call: to wait for a second job, pass 2.
bool PrinterSimulator::WaitForJobs(int count, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_jobsDone >= count; });
}

bool PrinterSimulator::WaitForEndOfData(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_lock);
    // The flag is not cleared between connections, so after the first sender's end this returns at
    // once.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_endOfData; });
}

void PrinterSimulator::ResumeReading() { SetEvent(m_resume); }

std::string PrinterSimulator::Received() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
}

int PrinterSimulator::JobsDone() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_jobsDone;
}

void PrinterSimulator::Serve() {
    // The delay is spent waiting on the stop event, so destruction during it does not have to sit
    // it out.
    if (m_options.listenDelayMs && StopRequested(m_options.listenDelayMs)) return;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) return;
    BOOL reuse = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof(reuse));
    // Set before listen, as accepted sockets take over the listener's buffer size.
    if (m_options.receiveBufferBytes > 0)
        setsockopt(listener, SOL_SOCKET, SO_RCVBUF,
                   reinterpret_cast<const char*>(&m_options.receiveBufferBytes), sizeof(int));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9100);
    inet_pton(AF_INET, m_address.c_str(), &address.sin_addr);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener, 8) != 0) {
        closesocket(listener);
        return;
    }
    // Set only once listen has succeeded; if bind fails, WaitUntilListening runs into its timeout.
    SetEvent(m_listening);
    while (!StopRequested(0)) {
        // Waiting in slices of 50 ms lets the loop notice a stop while no one connects.
        if (!Readable(listener, 50)) continue;
        SOCKET client = accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        // Runs to the end on this thread, so a second sender stays in the listen backlog until the
        // first connection is closed.
        HandleConnection(client);
    }
    closesocket(listener);
}

void PrinterSimulator::HandleConnection(SOCKET client) {
    ++m_connections;
    m_acceptedAt = Now();
    PrinterBehaviour behaviour = m_options.behaviour;
    if (behaviour == PrinterBehaviour::StopsReading || behaviour == PrinterBehaviour::TalksWithoutReading) {
        HANDLE waits[] = {m_stop, m_resume};
        DWORD pause = behaviour == PrinterBehaviour::TalksWithoutReading ? 20 : INFINITE;
        while (WaitForMultipleObjects(2, waits, FALSE, pause) == WAIT_TIMEOUT)
            send(client, kStatusBytes, sizeof(kStatusBytes) - 1, 0);
    }
    if (behaviour == PrinterBehaviour::SendsStatus) send(client, kStatusBytes, sizeof(kStatusBytes) - 1, 0);

    std::vector<char> buffer(1 << 20);
    bool reset = false;
    ULONGLONG lastHeard = GetTickCount64();
    for (;;) {
        if (!Readable(client, 50)) {
            if (StopRequested(0)) break;
            if (m_options.idleCloseMs && GetTickCount64() - lastHeard >= m_options.idleCloseMs) break;
            continue;
        }
        lastHeard = GetTickCount64();
        int received = recv(client, buffer.data(), static_cast<int>(buffer.size()), 0);
        if (received <= 0) {
            if (received == 0) {
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_endOfData = true;
                }
                m_endOfDataAt = Now();
                m_changed.notify_all();
                if (behaviour == PrinterBehaviour::SendsStatus)
                    send(client, kStatusBytes, sizeof(kStatusBytes) - 1, 0);
                if (behaviour == PrinterBehaviour::NeverCloses) StopRequested(INFINITE);
                if (behaviour == PrinterBehaviour::TalksWithoutClosing) {
                    while (!StopRequested(20)) send(client, kStatusBytes, sizeof(kStatusBytes) - 1, 0);
                }
            }
            break;
        }
        LONGLONG now = Now();
        if (m_firstByteAt == 0) m_firstByteAt = now;
        m_lastByteAt = now;
        m_receivedCount += static_cast<uint64_t>(received);
        if (m_options.keepBytes) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_received.append(buffer.data(), static_cast<size_t>(received));
        }
        if (behaviour == PrinterBehaviour::ResetsConnection) {
            // Closed with data still unread: the system resets the connection (Wine 8 ignores
            // the abortive linger setting, so this is the way to a reset there).
            Sleep(100);
            reset = true;
            break;
        }
        if (behaviour == PrinterBehaviour::SendsStatus)
            send(client, kStatusBytes, sizeof(kStatusBytes) - 1, 0);
    }
    if (reset)
        CloseWithReset(client);
    else
        closesocket(client);
    m_closedAt = Now();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_jobsDone;
    }
    m_changed.notify_all();
}
