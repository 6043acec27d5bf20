#include "CIPPrintClass.h"

#include <algorithm>
#include <memory>

#include "CIPAddress.h"
#include "DeviceLockHolder.h"

namespace {

// Data goes out in chunks of the socket's buffer size; replies are read into a buffer as large.
constexpr int kSocketBufferSize = 16384;
constexpr USHORT kDevicePort = 9100;
// While the data flows without blocking, the socket is asked for replies once in this many passes.
constexpr int kPassesBetweenLooks = 8;

// Winsock for one delivery, started inside the device lock and cleaned up on every way out.
class WinsockSession {
public:
    WinsockSession() : m_started(WSAStartup(0x0101, &m_data) == 0) {}
    ~WinsockSession() {
        if (m_started) WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    bool Started() const { return m_started; }

private:
    WSADATA m_data{};
    bool m_started;
};

// Refusals and unreachable hosts are what a printer that is off, warming up or busy gives.
bool IsWorthRetrying(int error) {
    return error == WSAECONNREFUSED || error == WSAETIMEDOUT || error == WSAEHOSTUNREACH ||
           error == WSAENETUNREACH;
}

void SetBlocking(SOCKET s, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
}

bool SetBufferSizes(SOCKET s) {
    int size = kSocketBufferSize;
    return setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof(size)) == 0 &&
           setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof(size)) == 0;
}

bool SetLinger(SOCKET s, u_short onOff, u_short seconds) {
    linger value{onOff, seconds};
    return setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&value), sizeof(value)) == 0;
}

// True when replies from the device wait to be read: a question to the socket's own buffer, far
// cheaper than a read that finds nothing or a select.
bool RepliesWaiting(SOCKET s) {
    u_long waiting = 0;
    return ioctlsocket(s, FIONREAD, &waiting) == 0 && waiting > 0;
}

// Sleeps in one select until the socket can take bytes (forWriting) or has bytes, a close or an
// error to read (forReading), for at most timeoutMs; true when it is readable.
bool WaitForSocket(SOCKET s, bool forWriting, bool forReading, DWORD timeoutMs) {
    fd_set writable, readable;
    FD_ZERO(&writable);
    FD_ZERO(&readable);
    if (forWriting) FD_SET(s, &writable);
    if (forReading) FD_SET(s, &readable);
    timeval timeout{static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
    // Errors show up on the next send or recv.
    int ready = select(0, forReading ? &readable : nullptr, forWriting ? &writable : nullptr, nullptr, &timeout);
    return ready > 0 && forReading && FD_ISSET(s, &readable);
}

DWORD Remaining(ULONGLONG since, DWORD limit) {
    ULONGLONG elapsed = GetTickCount64() - since;
    return elapsed >= limit ? 0 : static_cast<DWORD>(limit - elapsed);
}

}  // namespace

CIPPrintClass::CIPPrintClass(const DeliveryLimits& limits) : CPrintClass(limits) {}

CIPPrintClass::~CIPPrintClass() = default;

HRESULT CIPPrintClass::PrintJob(const JobTicket* ticket, const wchar_t* dataFilePath, HANDLE deviceLock) {
    DeviceLockHolder lock(deviceLock);
    ClearFailure();
    HRESULT result = E_FAIL;
    CKString destination = ticket ? ticket->Destination() : CKString();
    if (destination.IsEmpty()) {
        NoteFailure(DeliveryFailure::NoDestination);
    } else {
        WinsockSession winsock;
        if (!winsock.Started()) {
            NoteFailure(DeliveryFailure::NetworkUnavailable);
        } else {
            CIPAddress address(destination, false);
            address.SetPortW(kDevicePort);
            if (OpenDataFile(dataFilePath) < 0)
                NoteFailure(DeliveryFailure::DataUnreadable);
            else
                result = SendOverSocket(address) < 0 ? E_FAIL : S_OK;
        }
    }
    CloseDataFile();
    return result;
}

bool CIPPrintClass::Connect(const CIPAddress& address, UniqueSocket& socketOut) {
    const DeliveryLimits& limits = Limits();
    ULONGLONG started = GetTickCount64();
    DWORD pause = limits.connectRetryFirstPauseMs;
    for (;;) {
        UniqueSocket s(socket(address.GetAddresFamily(), SOCK_STREAM, 0));
        if (!s) {
            NoteFailure(address.IsValid() ? DeliveryFailure::NetworkUnavailable : DeliveryFailure::BadAddress);
            return false;
        }
        if (connect(s.get(), address.GetSockAddr(), address.GetSizeOfSockAddr()) == 0) {
            socketOut = std::move(s);
            return true;
        }
        int error = WSAGetLastError();
        ULONGLONG elapsed = GetTickCount64() - started;
        if (!IsWorthRetrying(error) || elapsed + pause > limits.connectRetryMs) {
            NoteFailure(DeliveryFailure::PrinterUnreachable);
            return false;
        }
        s.reset();
        Sleep(pause);
        pause = std::min(pause + limits.connectRetryPauseStepMs, limits.connectRetryLargestPauseMs);
    }
}

int CIPPrintClass::SendOverSocket(const CIPAddress& address) {
    UniqueSocket device;
    if (!Connect(address, device)) return -1;
    NoteDeliveryBegins();
    SOCKET s = device.get();
    // Linger on with 0 seconds: a failed exchange is reset, never closed as if the job were whole.
    if (!SetBufferSizes(s) || !SetLinger(s, 1, 0)) {
        NoteFailure(DeliveryFailure::ConnectionBroken);
        return -1;
    }
    SetBlocking(s, false);

    const DeliveryLimits& limits = Limits();
    std::unique_ptr<char[]> chunk(new char[kSocketBufferSize]);
    std::unique_ptr<char[]> replies(new char[kSocketBufferSize]);
    unsigned pendingOffset = 0, pendingCount = 0;
    bool endOfData = false, shut = false, deviceFinished = false;
    int passesSinceLook = 0;
    ULONGLONG lastSent = GetTickCount64();
    ULONGLONG lastHeard = 0, shutAt = 0;
    int outcome = -1;

    for (;;) {
        if (shut && deviceFinished) {
            SetBlocking(s, true);
            // Graceful close: the device has everything and has closed its side.
            SetLinger(s, 0, 0);
            outcome = closesocket(device.release()) == 0 ? 0 : -1;
            if (outcome < 0) NoteFailure(DeliveryFailure::ConnectionBroken);
            break;
        }

        // Sending step: a chunk from the data file, the pending bytes, or the half-close.
        bool sendBlocked = false;
        if (!shut) {
            if (pendingCount == 0 && !endOfData) {
                int count = ReadData(chunk.get(), kSocketBufferSize);
                if (count < 0) break;  // the reason is noted
                if (count == 0) endOfData = true;
                pendingOffset = 0;
                pendingCount = count > 0 ? static_cast<unsigned>(count) : 0;
                lastSent = GetTickCount64();  // time spent waiting for the driver is no stall
            }
            if (pendingCount > 0) {
                int sent = send(s, chunk.get() + pendingOffset, static_cast<int>(pendingCount), 0);
                if (sent == SOCKET_ERROR) {
                    if (WSAGetLastError() != WSAEWOULDBLOCK) {
                        NoteFailure(DeliveryFailure::ConnectionBroken);
                        break;
                    }
                    sendBlocked = true;
                } else {
                    pendingOffset += static_cast<unsigned>(sent);
                    pendingCount -= static_cast<unsigned>(sent);
                    lastSent = GetTickCount64();
                }
            } else if (endOfData) {
                if (shutdown(s, SD_SEND) != 0) {
                    NoteFailure(DeliveryFailure::ConnectionBroken);
                    break;
                }
                shut = true;
                lastHeard = shutAt = GetTickCount64();
            }
        }

        // Receiving step: the device's replies are dropped, and read only when there are some. A
        // pass in which nothing can move sleeps in one select for both directions, which also tells
        // whether replies (or the device's close, or an error) wait; while the data flows, the
        // socket is asked every few passes. A device that has closed is not read again, so its
        // endless zero-byte reads cannot turn into a busy loop.
        bool readable = false;
        if (sendBlocked || shut) {
            DWORD wait = sendBlocked ? Remaining(lastSent, limits.sendStallMs)
                                     : std::min(Remaining(lastHeard, limits.closeWaitMs),
                                                Remaining(shutAt, limits.closeWaitTotalMs));
            if (!deviceFinished || sendBlocked) readable = WaitForSocket(s, sendBlocked, !deviceFinished, wait);
            passesSinceLook = 0;
        } else if (!deviceFinished && ++passesSinceLook >= kPassesBetweenLooks) {
            readable = RepliesWaiting(s);
            passesSinceLook = 0;
        }
        if (readable) {
            int received = recv(s, replies.get(), kSocketBufferSize, 0);
            if (received == SOCKET_ERROR) {
                if (WSAGetLastError() != WSAEWOULDBLOCK) {
                    NoteFailure(DeliveryFailure::ConnectionBroken);
                    break;
                }
            } else if (received == 0) {
                deviceFinished = true;
            } else {
                lastHeard = GetTickCount64();
            }
        }

        // The bounds hold also for a printer that keeps talking.
        if (sendBlocked && Remaining(lastSent, limits.sendStallMs) == 0) {
            NoteFailure(DeliveryFailure::PrinterStalled);  // it stopped reading
            break;
        }
        if (shut && !deviceFinished &&
            (Remaining(lastHeard, limits.closeWaitMs) == 0 || Remaining(shutAt, limits.closeWaitTotalMs) == 0)) {
            // It has the job but keeps the connection: close as after its own close.
            deviceFinished = true;
        }
    }

    if (device) SetBlocking(s, true);
    // On failure the socket is released with linger on and 0 seconds: a reset.
    return outcome;
}
