#include "SpoolService.h"

#include <aclapi.h>

#include <algorithm>
#include <cwchar>

#include "JobStateFile.h"
#include "ServiceStepObserver.h"
#include "SpoolJob.h"
#include "SpoolSettings.h"

namespace {

constexpr wchar_t kInstanceMutexPrefix[] = L"2E552509-BB51-4871-ADD5-AB831FBDDB3F";
constexpr wchar_t kReadyEventName[] = L"30B4574E-D16B-43f4-8EFD-437F5A70925A";
constexpr wchar_t kTicketSuffix[] = L".TKT";
constexpr wchar_t kDataSuffix[] = L".PRN";
constexpr DWORD kShutdownPollMs = 20;

ULONGLONG FileTimeValue(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }


std::wstring TicketKey(const wchar_t* path) {
    std::wstring key(path);
    if (!key.empty()) CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
    return key;
}

// Every user may wait on the ready event and set it, and do nothing else with it.
class ReadyEventSecurity {
public:
    ReadyEventSecurity() {
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &m_everyone))
            return;
        if (!InitializeAcl(reinterpret_cast<ACL*>(m_acl), sizeof(m_acl), ACL_REVISION) ||
            !AddAccessAllowedAce(reinterpret_cast<ACL*>(m_acl), ACL_REVISION,
                                 SYNCHRONIZE | EVENT_MODIFY_STATE, m_everyone) ||
            !InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&m_descriptor, TRUE, reinterpret_cast<ACL*>(m_acl), FALSE))
            return;
        m_attributes = {sizeof(m_attributes), &m_descriptor, FALSE};
        m_ready = true;
    }
    ~ReadyEventSecurity() {
        if (m_everyone) FreeSid(m_everyone);
    }
    ReadyEventSecurity(const ReadyEventSecurity&) = delete;
    ReadyEventSecurity& operator=(const ReadyEventSecurity&) = delete;

    SECURITY_ATTRIBUTES* Attributes() { return m_ready ? &m_attributes : nullptr; }

private:
    PSID m_everyone = nullptr;
    alignas(DWORD) BYTE m_acl[256] = {};
    SECURITY_DESCRIPTOR m_descriptor{};
    SECURITY_ATTRIBUTES m_attributes{};
    bool m_ready = false;
};

}  // namespace

SpoolService::SpoolService(const wchar_t* spoolDirectory, const SpoolLimits& limits,
                           SpoolerJobSource& jobSource, JobFailureLog& failureLog, ServiceStepObserver* observer)
    : m_spoolDirectory(spoolDirectory ? spoolDirectory : L""),
      m_limits(limits),
      m_jobSource(jobSource),
      m_failureLog(failureLog),
      m_observer(observer) {}

SpoolService::~SpoolService() {
    // Run waits for every job it started; on a way out of Run that skipped that wait, the job
    // threads still read this object's lists, device lock and limits.
    StopWatch();
    WaitForJobs();
}

CKString SpoolService::InstanceMutexName(const CKString& spoolDirectory) {
    CKString directory = spoolDirectory;
    directory.Replace(L'\\', L'_');
    CKString name;
    name.Format(L"%s_%s", kInstanceMutexPrefix, directory.GetString());
    return name;
}

const wchar_t* SpoolService::ReadyEventName() { return kReadyEventName; }

bool SpoolService::BuildTicketPath(const CKString& spoolDirectory, const wchar_t* name, size_t nameUnits,
                                   FixedPath& ticketPath) {
    FixedPathCopy(ticketPath, spoolDirectory.GetString());
    size_t length = wcsnlen(ticketPath, kPathUnits);
    if (length == 0 || ticketPath[length - 1] != L'\\') FixedPathAppend(ticketPath, L"\\");
    FixedPathAppend(ticketPath, name, nameUnits);
    return FixedPathEndsWith(ticketPath, kTicketSuffix);
}

int SpoolService::Run() {
    // Another process already serves this directory (or the mutex cannot be made): end at once.
    if (!TakeInstanceMutex()) return 0;
    m_deviceLock.reset(CreateMutexW(nullptr, FALSE, nullptr));
    CreateReadyEvent();
    StartWatch();

    for (;;) {
        WatchEnd end = WatchUntilIdle();
        WaitForJobs();
        if (m_observer) m_observer->Reached(ServiceStepObserver::Step::CleaningUp);
        ClearDirectory();
        // A ticket that came while the last jobs ended or during the clean-up is still this
        // instance's to deliver.
        if (end == WatchEnd::Idle && RescanDirectory()) continue;
        ReleaseInstanceMutex();
        if (end != WatchEnd::Idle) break;
        if (m_observer) m_observer->Reached(ServiceStepObserver::Step::GaveUpDirectory);
        // The driver writes into a directory it takes for served without starting a service: a
        // ticket written by one that looked just before the mutex went is still served here,
        // unless another instance has taken the directory meanwhile (it takes every ticket that
        // is not finished when it starts).
        if (!TicketCameAfterGivingUp() || !TakeInstanceMutex()) break;
        RescanDirectory();
    }

    StopWatch();
    WaitForJobs();
    m_jobArgs.clear();
    m_deviceLock.reset();
    m_readyEvent.reset();
    return 0;
}

bool SpoolService::TakeInstanceMutex() {
    UniqueHandle mutex(CreateMutexW(nullptr, TRUE, InstanceMutexName(m_spoolDirectory).GetString()));
    if (!mutex) return false;
    // A mutex that is there already is no proof of an instance: a program that looks whether the
    // directory is served holds it open for a moment, and one whose instance was killed is left
    // abandoned. Its owner is what tells.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        DWORD waited = WaitForSingleObject(mutex.get(), 0);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return false;
    }
    m_instanceMutex = std::move(mutex);
    return true;
}

void SpoolService::ReleaseInstanceMutex() {
    if (!m_instanceMutex) return;
    ReleaseMutex(m_instanceMutex.get());
    m_instanceMutex.reset();
}

void SpoolService::CreateReadyEvent() {
    ReadyEventSecurity security;
    if (security.Attributes())
        m_readyEvent.reset(CreateEventW(security.Attributes(), TRUE, FALSE, kReadyEventName));
}

void SpoolService::StartWatch() {
    m_watchedDirectory.reset(CreateFileW(m_spoolDirectory.GetString(), FILE_LIST_DIRECTORY,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                         nullptr));
    m_port.reset(CreateIoCompletionPort(m_watchedDirectory.get(), nullptr, 0, 0));
    // Without the directory the port still hears of job ends and lets the idle time run out.
    if (!m_port) m_port.reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0));
    m_reading = IssueRead();
    m_lastActivity = GetTickCount64();
    // Every ticket in the directory that is not finished gets its job now that every later ticket
    // is reported by the watch, and before the ready event is signalled, the oldest first: jobs
    // left by an instance that was killed or ended before it could serve them, and tickets that
    // the driver wrote before the watch was armed (the ready event has one name for every
    // instance and is never reset, so the driver may find it signalled at once). Tickets that were
    // delivered and kept by the switches that keep job files are finished and stay as they are.
    if (SpoolSettings::ProcessRSDSpoolFiles()) RescanDirectory();
    if (m_readyEvent) SetEvent(m_readyEvent.get());
}

bool SpoolService::IssueRead() {
    if (!m_watchedDirectory || !m_port) return false;
    m_request = OVERLAPPED{};
    return ReadDirectoryChangesW(m_watchedDirectory.get(), m_changes, sizeof(m_changes), FALSE,
                                 FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &m_request, nullptr) != FALSE;
}

SpoolService::WatchEnd SpoolService::WatchUntilIdle() {
    if (!m_port) return WatchEnd::Failed;
    for (;;) {
        // The quiet time counts from the last file-name change or the end of the last job,
        // whichever came later, and does not run while a job runs: a job that stalls at its
        // printer keeps the directory watched, and a ticket written meanwhile gets its job.
        DWORD wait = m_limits.idleMs;
        if (m_runningJobs == 0) {
            ULONGLONG quiet = GetTickCount64() - m_lastActivity;
            if (quiet >= m_limits.idleMs) return WatchEnd::Idle;
            wait = static_cast<DWORD>(m_limits.idleMs - quiet);
        }
        DWORD size = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* completed = nullptr;
        BOOL waited = GetQueuedCompletionStatus(m_port.get(), &size, &key, &completed, wait);
        if (!waited && !completed && GetLastError() != WAIT_TIMEOUT) return WatchEnd::Failed;
        bool changed = completed && key != kJobEndedKey;
        if (changed) m_reading = false;
        if (!waited && changed) return WatchEnd::Failed;  // the directory read failed
        if (waited && key == kJobEndedKey && m_runningJobs > 0) {
            --m_runningJobs;
            m_lastActivity = GetTickCount64();
        }
        if (!SpoolSettings::ProcessRSDSpoolFiles()) return WatchEnd::SwitchedOff;
        if (!changed) continue;
        m_lastActivity = GetTickCount64();
        if (size == 0) {
            // The change buffer overflowed and its records are lost: look at the directory itself
            // once the next read is armed, so that no ticket of a burst goes without a job.
            m_reading = IssueRead();
            RescanDirectory();
        } else {
            HandleNotifications(m_changes, size);
            m_reading = IssueRead();
        }
    }
}

void SpoolService::StopWatch() {
    if (m_reading) {
        // The buffer must outlive the read it was given to.
        CancelIoEx(m_watchedDirectory.get(), &m_request);
        DWORD ignored = 0;
        GetOverlappedResult(m_watchedDirectory.get(), &m_request, &ignored, TRUE);
        m_reading = false;
    }
    m_watchedDirectory.reset();
}

void SpoolService::HandleNotifications(const BYTE* records, DWORD size) {
    DWORD offset = 0;
    for (;;) {
        if (offset + offsetof(FILE_NOTIFY_INFORMATION, FileName) > size) break;
        const auto* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(records + offset);
        size_t nameUnits = record->FileNameLength / sizeof(wchar_t);
        size_t roomUnits = (size - offset - offsetof(FILE_NOTIFY_INFORMATION, FileName)) / sizeof(wchar_t);
        if (nameUnits > roomUnits) nameUnits = roomUnits;

        FixedPath path;
        bool isTicket = BuildTicketPath(m_spoolDirectory, record->FileName, nameUnits, path);
        if (isTicket && record->Action == FILE_ACTION_ADDED) {
            if (!m_instanceMutex)
                m_ticketArrived = true;
            else if (m_ticketsWithJob.insert(TicketKey(path)).second)
                StartJob(path);
        } else if (isTicket && record->Action == FILE_ACTION_RENAMED_NEW_NAME) {
            // No job, and never one at a later start: the clean-up takes it.
            if (m_ticketsRenamedIn.insert(TicketKey(path)).second)
                JobStateFile(path).Write(JobStateFile::State::Finished, 0);
        } else if (isTicket && (record->Action == FILE_ACTION_REMOVED ||
                                record->Action == FILE_ACTION_RENAMED_OLD_NAME)) {
            m_ticketsWithJob.erase(TicketKey(path));
            m_ticketsRenamedIn.erase(TicketKey(path));
        }
        if (record->NextEntryOffset == 0) break;
        offset += record->NextEntryOffset;
    }
}

void SpoolService::StartJob(const wchar_t* ticketPath) {
    auto args = std::make_unique<JobThreadArgs>();
    FixedPathCopy(args->ticketPath, ticketPath);
    args->deviceLock = m_deviceLock.get();
    args->limits = &m_limits;
    args->jobSource = &m_jobSource;
    args->failureLog = &m_failureLog;
    args->jobEndedPort = m_port.get();
    // Room first: once the thread runs, its argument block must be kept whatever happens.
    m_jobArgs.reserve(m_jobArgs.size() + 1);
    m_jobThreads.reserve(m_jobThreads.size() + 1);
    HANDLE thread = CreateThread(nullptr, 0, &SpoolJob::ThreadProc, args.get(), 0, nullptr);
    m_jobArgs.push_back(std::move(args));
    if (thread) {
        m_jobThreads.emplace_back(thread);
        ++m_runningJobs;
    }
}

std::vector<std::wstring> SpoolService::UnservedTickets() {
    FixedPath pattern;
    BuildTicketPath(m_spoolDirectory, L"*", 1, pattern);
    WIN32_FIND_DATAW found;
    UniqueFindHandle search(FindFirstFileW(pattern, &found));
    std::set<std::wstring> onDisk;
    std::vector<std::pair<ULONGLONG, std::wstring>> unserved;
    if (search) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            FixedPath path;
            if (!BuildTicketPath(m_spoolDirectory, found.cFileName, wcslen(found.cFileName), path)) continue;
            std::wstring key = TicketKey(path);
            onDisk.insert(key);
            if (m_ticketsWithJob.count(key) || m_ticketsRenamedIn.count(key)) continue;
            DWORD deliveries = 0;
            if (JobStateFile(path).Read(deliveries) == JobStateFile::State::Finished) continue;
            unserved.emplace_back(FileTimeValue(found.ftCreationTime), path);
        } while (FindNextFileW(search.get(), &found));
    }
    // Tickets gone from the directory lost their removal notice; forget them.
    for (std::set<std::wstring>* known : {&m_ticketsWithJob, &m_ticketsRenamedIn})
        for (auto it = known->begin(); it != known->end();)
            it = onDisk.count(*it) ? std::next(it) : known->erase(it);
    std::sort(unserved.begin(), unserved.end());
    std::vector<std::wstring> paths;
    for (auto& ticket : unserved) paths.push_back(std::move(ticket.second));
    return paths;
}

bool SpoolService::RescanDirectory() {
    std::vector<std::wstring> tickets = UnservedTickets();
    for (const std::wstring& path : tickets) {
        m_ticketsWithJob.insert(TicketKey(path.c_str()));
        StartJob(path.c_str());
    }
    return !tickets.empty();
}

bool SpoolService::TicketCameAfterGivingUp() {
    m_ticketArrived = false;
    ULONGLONG start = GetTickCount64();
    while (m_port && !m_ticketArrived) {
        ULONGLONG spent = GetTickCount64() - start;
        if (spent >= m_limits.giveUpWatchMs) break;
        DWORD size = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* completed = nullptr;
        BOOL waited = GetQueuedCompletionStatus(m_port.get(), &size, &key, &completed,
                                                static_cast<DWORD>(m_limits.giveUpWatchMs - spent));
        if (!completed || key == kJobEndedKey) {
            if (!waited && GetLastError() != WAIT_TIMEOUT) break;
            continue;
        }
        m_reading = false;
        if (!waited) break;
        if (size == 0)
            m_ticketArrived = true;  // records lost: the look below decides
        else
            HandleNotifications(m_changes, size);
        m_reading = IssueRead();
    }
    // The last look: also what the watch could not tell.
    return !UnservedTickets().empty();
}

void SpoolService::WaitForJobs() const {
    for (const UniqueHandle& thread : m_jobThreads) {
        DWORD code = 0;
        while (GetExitCodeThread(thread.get(), &code) && code == STILL_ACTIVE) Sleep(kShutdownPollMs);
    }
}

void SpoolService::ClearDirectory() {
    if (SpoolSettings::DoNotClearRSDSpoolDirectory()) return;
    // Only what is known to be done goes: finished jobs (delivered, or refused for good), data and
    // state files whose ticket is gone. A ticket that is not finished stays for a job, also one
    // that arrives while this runs; the driver writes the ticket before the data, so data whose
    // ticket is there is never taken.
    auto eachFile = [&](const wchar_t* suffix, auto&& visit) {
        FixedPath pattern;
        BuildTicketPath(m_spoolDirectory, L"*", 1, pattern);
        FixedPathAppend(pattern, suffix);
        WIN32_FIND_DATAW found;
        UniqueFindHandle search(FindFirstFileW(pattern, &found));
        if (!search) return;
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            FixedPath path;
            BuildTicketPath(m_spoolDirectory, found.cFileName, wcslen(found.cFileName), path);
            if (FixedPathEndsWith(path, suffix)) visit(path);
        } while (FindNextFileW(search.get(), &found));
    };
    eachFile(kTicketSuffix, [&](const wchar_t* ticket) {
        JobStateFile state(ticket);
        DWORD deliveries = 0;
        if (state.Read(deliveries) != JobStateFile::State::Finished) return;
        FixedPath data;
        DataFilePathOf(ticket, data);
        DeleteFileW(data);
        // The state goes last: a ticket whose deletion failed stays finished.
        if (DeleteFileW(ticket)) state.Remove();
    });
    for (const wchar_t* suffix : {kDataSuffix, JobStateFile::Suffix()}) {
        eachFile(suffix, [&](const wchar_t* path) {
            FixedPath ticket;
            FixedPathWithSuffix(path, kTicketSuffix, ticket);
            if (!Exists(ticket)) DeleteFileW(path);
        });
    }
}
