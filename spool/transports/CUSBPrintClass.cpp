#include "CUSBPrintClass.h"

#include "DeviceLockHolder.h"
#include "USBPrint.h"

namespace {

constexpr unsigned kTransferSize = 4096;
constexpr BYTE kEndOfJob = 0x04;

// The device opened for one delivery. Writes are overlapped, so that a printer that stops taking
// data can be given up after the stall bound instead of holding the device lock for ever.
class DeviceWriter {
public:
    DeviceWriter(const CKString& interfaceName, DWORD stallMs)
        : m_device(
              CreateFileW(interfaceName.GetString(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                          FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr)),
          m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_stallMs(stallMs) {}

    bool IsOpen() const { return m_device && m_done; }

    // Writes all of data; false when a write fails or the device takes nothing for the bound.
    bool Write(const void* data, DWORD count) {
        const BYTE* bytes = static_cast<const BYTE*>(data);
        while (count > 0) {
            OVERLAPPED request{};
            request.Offset = static_cast<DWORD>(m_offset);
            request.OffsetHigh = static_cast<DWORD>(m_offset >> 32);
            request.hEvent = m_done.get();
            DWORD written = 0;
            if (!WriteFile(m_device.get(), bytes, count, &written, &request)) {
                if (GetLastError() != ERROR_IO_PENDING) return false;
                if (WaitForSingleObject(m_done.get(), m_stallMs) != WAIT_OBJECT_0) {
                    CancelIoEx(m_device.get(), &request);
                    GetOverlappedResult(m_device.get(), &request, &written, TRUE);
                    return false;
                }
                if (!GetOverlappedResult(m_device.get(), &request, &written, FALSE)) return false;
            }
            if (written == 0) return false;
            bytes += written;
            count -= written;
            m_offset += written;
        }
        return true;
    }

private:
    UniqueFile m_device;
    UniqueHandle m_done;
    DWORD m_stallMs;
    ULONGLONG m_offset = 0;  // where the next write goes when the port leads to a file
};

}  // namespace

CUSBPrintClass::CUSBPrintClass(const DeliveryLimits& limits) : CPrintClass(limits) {}

CUSBPrintClass::~CUSBPrintClass() = default;

HRESULT CUSBPrintClass::PrintJob(const JobTicket* ticket, const wchar_t* dataFilePath, HANDLE deviceLock) {
    DeviceLockHolder lock(deviceLock);
    ClearFailure();
    USBPrint port;
    if (!ticket || !port.ConnectToPort(ticket->Destination())) {
        NoteFailure(DeliveryFailure::UsbPortNotFound);
        return E_FAIL;
    }
    CKString interfaceName = port.GetInterfaceName();

    HRESULT result = E_FAIL;
    if (OpenDataFile(dataFilePath) < 0) {
        NoteFailure(DeliveryFailure::DataUnreadable);
    } else {
        DeviceWriter device(interfaceName, Limits().sendStallMs);
        if (!device.IsOpen()) {
            NoteFailure(DeliveryFailure::UsbPortUnavailable);
        } else {
            NoteDeliveryBegins();
            bool written = device.Write(&kEndOfJob, 1);
            BYTE buffer[kTransferSize];
            int count = 0;
            while (written && (count = ReadData(buffer, sizeof(buffer))) > 0)
                written = device.Write(buffer, static_cast<DWORD>(count));
            // A job cut short by a failed write or read gets no closing byte and is no success.
            if (written && count == 0 && ticket->endOfJobByte != 0) written = device.Write(&kEndOfJob, 1);
            if (!written) NoteFailure(DeliveryFailure::UsbWriteFailed);
            result = written && count == 0 ? S_OK : E_FAIL;
        }
    }
    CloseDataFile();
    return result;
}
