#pragma once
#include <winsock2.h>
#include <windows.h>

#include "../FixedPath.h"
#include "../JobTicket.h"
#include "DeliveryFailure.h"
#include "DeliveryStartObserver.h"
#include "DeliveryLimits.h"
#include "OperatingSystem.h"
#include "UniqueHandle.h"

// The base of all transports: owns the job's data file and follows a data file that the driver
// is still writing. On its own it is the transport that sends nowhere: PrintJob drains the file.
class CPrintClass {
public:
    explicit CPrintClass(const DeliveryLimits& limits = DeliveryLimits());
    virtual ~CPrintClass();
    CPrintClass(const CPrintClass&) = delete;
    CPrintClass& operator=(const CPrintClass&) = delete;

    // Reads the data file to its end and discards it; returns 0 in all cases, takes no lock.
    virtual HRESULT PrintJob(const JobTicket* ticket, const wchar_t* dataFilePath, HANDLE deviceLock);

    // Opens the data file read-only and keeps its path; the descriptor, negative on failure.
    int OpenDataFile(const wchar_t* path);
    // After a read gave 0 bytes: bytes read, 0 when the file is complete, negative on an error.
    // May replace the descriptor with a new one at the same position.
    int ReadMoreData(void* buffer, unsigned size);

    // Why the last PrintJob failed; None after a success or before any.
    DeliveryFailure Failure() const { return m_failure; }
    // Who is told when a delivery begins (none: nobody); kept for the transport's life.
    void SetStartObserver(DeliveryStartObserver* observer) { m_startObserver = observer; }

protected:
    // One read of the data file that waits for a writer at the end of the data (ReadMoreData).
    int ReadData(void* buffer, unsigned size);
    void CloseDataFile();
    const DeliveryLimits& Limits() const { return m_limits; }
    // Keeps the first reason met in a delivery; later ones are its consequences.
    void NoteFailure(DeliveryFailure reason);
    void ClearFailure() { m_failure = DeliveryFailure::None; }
    // The first byte of the delivery is about to go out.
    void NoteDeliveryBegins() {
        if (m_startObserver) m_startObserver->DeliveryBegins();
    }

private:
    LONGLONG MeasureDataFileSize() const;  // -1 when it cannot be measured
    // Waits while a writer holds the data file without having written beyond position, and gives
    // the size last measured (-1 when it cannot be measured); false when the writer stalled beyond
    // the bound.
    bool WaitWhileWriterHolds(__int64 position, LONGLONG& fileSize);

    FixedPath m_dataFilePath;
    UniqueCrtFile m_dataFile;
    OperatingSystem m_fileUtility;
    DeliveryLimits m_limits;
    DeliveryFailure m_failure = DeliveryFailure::None;
    DeliveryStartObserver* m_startObserver = nullptr;
};
