#pragma once
#include <winsock2.h>
#include <windows.h>

#include "../FixedPath.h"
#include "../JobTicket.h"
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

protected:
    // One read of the data file that waits for a writer at the end of the data (ReadMoreData).
    int ReadData(void* buffer, unsigned size);
    void CloseDataFile();
    const DeliveryLimits& Limits() const { return m_limits; }

private:
    LONGLONG MeasureDataFileSize() const;  // -1 when it cannot be measured

    FixedPath m_dataFilePath;
    UniqueCrtFile m_dataFile;
    OperatingSystem m_fileUtility;
    DeliveryLimits m_limits;
};
