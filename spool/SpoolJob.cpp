#include "SpoolJob.h"

#include "JobClaim.h"
#include "JobFailureLog.h"
#include "JobStateFile.h"
#include "PrintJob.h"
#include "Printer.h"
#include "SpoolLimits.h"
#include "SpoolSettings.h"
#include "TextResourceLoader.h"
#include "transports/TransportFactory.h"

namespace {

constexpr DWORD kTicketPollMs = 10;
constexpr DWORD kDataFilePollMs = 10;
constexpr DWORD kDataSizePollMs = 5;
constexpr int kSizeMissesBeforeInUseCheck = 11;
constexpr DWORD kPausedPollMs = 500;

bool FileExists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool HasElapsed(ULONGLONG since, DWORD limit) { return GetTickCount64() - since >= limit; }

}  // namespace

SpoolJob::SpoolJob(const JobThreadArgs& args) : m_args(args), m_dataPath{} {
    DataFilePathOf(m_args.ticketPath, m_dataPath);
}

DWORD WINAPI SpoolJob::ThreadProc(void* args) {
    const auto& jobArgs = *static_cast<const JobThreadArgs*>(args);
    // Nothing may escape a thread procedure; a job that fails this way leaves its files to the
    // directory clean-up.
    try {
        SpoolJob job(jobArgs);
        job.Run();
    } catch (...) {
    }
    // The watcher counts its quiet minute from the end of the last job.
    if (jobArgs.jobEndedPort) PostQueuedCompletionStatus(jobArgs.jobEndedPort, 0, kJobEndedKey, nullptr);
    return 0;
}

void SpoolJob::Run() {
    // One job at a time for a ticket, in this service or in another one that serves the directory
    // under another spelling: a later job finds the ticket finished or gone.
    JobClaim claim(m_args.ticketPath);
    if (!claim.Take()) return;
    WaitForTicketRelease();

    JobStateFile state(m_args.ticketPath);
    DWORD deliveries = 0;
    JobStateFile::State known = state.Read(deliveries);
    if (known == JobStateFile::State::Finished) return;  // delivered or refused before
    bool sentBefore = known == JobStateFile::State::Sending;

    JobTicketPtr ticket = NewEmptyJobTicket();
    // A ticket that is gone (the job was cancelled) is no failure; a damaged one is refused.
    int ticketRead = ReadJobTicket(ticket, m_args.ticketPath);
    if (ticketRead == kTicketNotOpened && GetFileAttributesW(m_args.ticketPath) == INVALID_FILE_ATTRIBUTES) return;
    bool ticketDamaged = ticketRead == kTicketReadFailed || ticketRead == kTicketUnknownLayout;

    DWORD delay = SpoolSettings::DelayCheckingRVDJobStatus();
    if (delay != 0) Sleep(delay);

    Printer printer(ticket->PrinterName(), false);
    HANDLE printerHandle = printer.GetPrinterHandle(false);
    bool paused = IsJobPaused(printerHandle, ticket->jobId);

    TextResourceLoader::Initialize(printerHandle, false);
    if (ticketDamaged) {
        // Its files are left to the directory clean-up; no later start tries it again.
        RecordFailure(*ticket, DeliveryFailure::TicketUnreadable);
        state.Write(JobStateFile::State::Finished, deliveries);
        return;
    }

    if (!WaitForData()) {
        // Waited for long enough: the job is given up and its files removed.
        RecordFailure(*ticket, DeliveryFailure::DataNeverComplete);
        DeleteJobFiles();
        state.Remove();
        return;
    }
    if (paused && !WaitWhilePaused(*ticket, printerHandle, state, deliveries)) return;

    if (SpoolSettings::ShowMessageForRVDInsteadOfPrinting()) {
        if (sentBefore) RecordSentAgain(*ticket);
        state.Write(JobStateFile::State::Sending, deliveries + 1);
        ShowInsteadOfPrinting(*ticket);
        state.Remove();
        return;
    }

    std::unique_ptr<CPrintClass> transport = CreateTransport(ticket->transportKind, m_args.limits->delivery);
    if (!transport) {
        // A kind without a transport: nothing delivered, nothing deleted, never tried again.
        state.Write(JobStateFile::State::Finished, deliveries);
        return;
    }
    // Marked when the first byte is about to go out: a service that is killed from then on leaves
    // a job that the next start sends again and says so. One killed before that reached nothing.
    DeliveryMark mark(*this, *ticket, state, sentBefore, deliveries);
    transport->SetStartObserver(&mark);
    // The result changes nothing here; a failure is recorded for the administrator.
    if (FAILED(transport->PrintJob(ticket.get(), m_dataPath, m_args.deviceLock))) {
        DeliveryFailure reason = transport->Failure();
        if (reason == DeliveryFailure::None)
            reason = ticket->transportKind == kTransportCloud ? DeliveryFailure::CloudFailed
                                                              : DeliveryFailure::DataUnreadable;
        RecordFailure(*ticket, reason);
    }
    transport.reset();

    // Finished before anything is deleted: a kill between the deletions leaves files that the next
    // start only clears. A failed delivery deletes the files just the same.
    state.Write(JobStateFile::State::Finished, mark.Deliveries());
    if (!SpoolSettings::DoNotDeleteRSDSpoolFiles()) {
        DeleteJobFiles();
        state.Remove();
    }
}

void SpoolJob::WaitForTicketRelease() const {
    ULONGLONG started = GetTickCount64();
    while (m_fileUtility.IsFileInUse(m_args.ticketPath) &&
           !HasElapsed(started, m_args.limits->ticketReleaseMs))
        Sleep(kTicketPollMs);
}

bool SpoolJob::WaitForData() const {
    ULONGLONG started = GetTickCount64();
    DWORD bound = SpoolSettings::SpoolDataWaitMs(m_args.limits->dataFileWaitMs);
    while (GetFileAttributesW(m_dataPath) == INVALID_FILE_ATTRIBUTES) {
        if (HasElapsed(started, bound)) return false;
        Sleep(kDataFilePollMs);
    }
    // More than one byte, or a file of at most one byte that its writer has let go.
    int misses = 0;
    for (;;) {
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        if (GetFileAttributesExW(m_dataPath, GetFileExInfoStandard, &attributes) &&
            (attributes.nFileSizeHigh != 0 || attributes.nFileSizeLow > 1))
            return true;
        if (++misses == kSizeMissesBeforeInUseCheck) {
            misses = 0;
            if (!m_fileUtility.IsFileInUse(m_dataPath)) return true;
        }
        if (HasElapsed(started, bound)) return false;
        Sleep(kDataSizePollMs);
    }
}

bool SpoolJob::IsJobPaused(HANDLE printer, DWORD jobId) const {
    PrintJob job(printer, jobId, 1, *m_args.jobSource);
    const JOB_INFO_1W* info = job.GetJobInfoPtr();
    return info && (info->Status & JOB_STATUS_PAUSED) != 0;
}

bool SpoolJob::WaitWhilePaused(const JobTicket& ticket, HANDLE printer, const JobStateFile& state,
                               DWORD deliveries) {
    ULONGLONG started = GetTickCount64();
    Sleep(kPausedPollMs);
    while (IsJobPaused(printer, ticket.jobId)) {
        // A ticket that vanished (the job was cancelled) or a job paused beyond the bound is only
        // drained; its files are left to the directory clean-up.
        if (!FileExists(m_args.ticketPath)) {
            Drain();
            return false;
        }
        if (HasElapsed(started, m_args.limits->pausedJobMs)) {
            RecordFailure(ticket, DeliveryFailure::PausedTooLong);
            Drain();
            state.Write(JobStateFile::State::Finished, deliveries);
            return false;
        }
        Sleep(kPausedPollMs);
    }
    return true;
}

void SpoolJob::ShowInsteadOfPrinting(const JobTicket& ticket) {
    UINT flags = TextResourceLoader::IsRightToLeftLanguage() ? MB_RTLREADING : 0;
    MessageBoxW(nullptr, ticket.Destination().GetString(), ticket.PrinterName().GetString(), flags);
    Drain();
    // Deleted whatever DoNotDeleteRSDSpoolFiles says: the job was shown, not printed.
    DeleteJobFiles();
}

void SpoolJob::Drain() {
    // The base transport reads the data to its end and sends it nowhere; it takes no lock.
    CPrintClass drain(m_args.limits->delivery);
    drain.PrintJob(nullptr, m_dataPath, m_args.deviceLock);
}

void SpoolJob::RecordFailure(const JobTicket& ticket, DeliveryFailure reason) const {
    if (m_args.failureLog) m_args.failureLog->Record(ticket, reason, m_args.ticketPath);
}

SpoolJob::DeliveryMark::DeliveryMark(const SpoolJob& job, const JobTicket& ticket, const JobStateFile& state,
                                     bool sentBefore, DWORD deliveries)
    : m_job(job), m_ticket(ticket), m_state(state), m_sentBefore(sentBefore), m_deliveries(deliveries) {}

void SpoolJob::DeliveryMark::DeliveryBegins() {
    // A delivery that a killed service had begun is sent again from the start: the printer may
    // print it twice, so the administrator is told.
    if (m_sentBefore) m_job.RecordSentAgain(m_ticket);
    m_sentBefore = false;
    m_state.Write(JobStateFile::State::Sending, ++m_deliveries);
}

void SpoolJob::RecordSentAgain(const JobTicket& ticket) const {
    if (m_args.failureLog) m_args.failureLog->RecordSentAgain(ticket);
}

void SpoolJob::DeleteJobFiles() const {
    DeleteFileW(m_dataPath);
    DeleteFileW(m_args.ticketPath);
}
