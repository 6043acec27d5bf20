#pragma once
#include "CPrintClass.h"

class CIPAddress;

// Sends the job as a raw byte stream over one TCP connection to port 9100 of the device.
class CIPPrintClass : public CPrintClass {
public:
    explicit CIPPrintClass(const DeliveryLimits& limits = DeliveryLimits());
    ~CIPPrintClass() override;

    // 0 when the device took the whole job and closed its side; E_FAIL otherwise.
    HRESULT PrintJob(const JobTicket* ticket, const wchar_t* dataFilePath, HANDLE deviceLock) override;

    // The whole exchange on one connection: 0 on success, -1 on failure.
    int SendOverSocket(const CIPAddress& address);

private:
    bool Connect(const CIPAddress& address, UniqueSocket& socketOut);
};
