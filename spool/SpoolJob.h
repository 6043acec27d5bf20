#pragma once
#include <windows.h>

#include "FixedPath.h"
#include "JobStateFile.h"
#include "JobThreadArgs.h"
#include "JobTicket.h"
#include "OperatingSystem.h"
#include "transports/DeliveryFailure.h"
#include "transports/DeliveryStartObserver.h"

// One print job, run on its own thread: waits for the driver, reads the ticket, waits for the
// data and for a paused spooler job, then shows, delivers or only drains the job and deletes its files.
class SpoolJob {
public:
    explicit SpoolJob(const JobThreadArgs& args);
    SpoolJob(const SpoolJob&) = delete;
    SpoolJob& operator=(const SpoolJob&) = delete;

    void Run();

    // The job thread's entry: the argument is the JobThreadArgs. Always ends with 0.
    static DWORD WINAPI ThreadProc(void* args);

private:
    // Marks the job as being sent when its transport begins the delivery.
    class DeliveryMark : public DeliveryStartObserver {
    public:
        DeliveryMark(const SpoolJob& job, const JobTicket& ticket, const JobStateFile& state, bool sentBefore,
                     DWORD deliveries);
        void DeliveryBegins() override;
        DWORD Deliveries() const { return m_deliveries; }

    private:
        const SpoolJob& m_job;
        const JobTicket& m_ticket;
        const JobStateFile& m_state;
        bool m_sentBefore;
        DWORD m_deliveries;
    };

    void WaitForTicketRelease() const;
    bool WaitForData() const;  // false when the data never came within the bound
    bool IsJobPaused(HANDLE printer, DWORD jobId) const;
    // false when the job was drained instead
    bool WaitWhilePaused(const JobTicket& ticket, HANDLE printer, const JobStateFile& state, DWORD deliveries);
    void ShowInsteadOfPrinting(const JobTicket& ticket);
    void Drain();
    void DeleteJobFiles() const;
    void RecordFailure(const JobTicket& ticket, DeliveryFailure reason) const;
    void RecordSentAgain(const JobTicket& ticket) const;

    const JobThreadArgs& m_args;
    FixedPath m_dataPath;
    OperatingSystem m_fileUtility;
};
