#pragma once
#include "CPrintClass.h"

// Writes the job to a USB printer port as a plain byte stream framed by end-of-job bytes.
class CUSBPrintClass : public CPrintClass {
public:
    explicit CUSBPrintClass(const DeliveryLimits& limits = DeliveryLimits());
    ~CUSBPrintClass() override;

    // 0 when the whole job was written to the device; E_FAIL otherwise.
    HRESULT PrintJob(const JobTicket* ticket, const wchar_t* dataFilePath, HANDLE deviceLock) override;
};
