#include "SpoolService.h"

#include <aclapi.h>

#include <cwchar>

#include "OperatingSystem.h"
#include "SpoolJob.h"
#include "SpoolSettings.h"

namespace {

constexpr wchar_t kInstanceMutexPrefix[] = L"2E552509-BB51-4871-ADD5-AB831FBDDB3F";
constexpr wchar_t kReadyEventName[] = L"30B4574E-D16B-43f4-8EFD-437F5A70925A";
constexpr wchar_t kTicketSuffix[] = L".TKT";
constexpr DWORD kChangeBufferSize = 4096;
constexpr DWORD kShutdownPollMs = 20;
// A ticket stamped this little before the process started counts as made since: file times may
// come from a coarser clock than the process's own start time. Any ticket of an earlier instance
// is older by far (its delivery alone ends with a pause of a second, and that instance then ended).
constexpr ULONGLONG kStartClockSlack = 10'000'000;  // one second in FILETIME units

ULONGLONG FileTimeValue(const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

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
                           SpoolerJobSource& jobSource, JobFailureLog& failureLog, const FILETIME& startedAt)
    : m_spoolDirectory(spoolDirectory ? spoolDirectory : L""),
      m_limits(limits),
      m_jobSource(jobSource),
      m_failureLog(failureLog),
      m_startedAt(FileTimeValue(startedAt)) {}

SpoolService::~SpoolService() = default;

CKString SpoolService::InstanceMutexName(const CKString& spoolDirectory) {
    CKString directory = spoolDirectory;
    directory.Replace(L'\\', L'_');
    CKString name;
    name.Format(L"%s_%s", kInstanceMutexPrefix, directory.GetString());
    return name;
}

const wchar_t* SpoolService::ReadyEventName() { return kReadyEventName; }

FILETIME SpoolService::ProcessStartTime() {
    FILETIME created{}, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) GetSystemTimeAsFileTime(&created);
    return created;
}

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
    if (!CreateInstanceMutex()) return 0;
    m_deviceLock.reset(CreateMutexW(nullptr, FALSE, nullptr));
    CreateReadyEvent();

    Watch();

    WaitForJobs();
    m_jobArgs.clear();
    ClearDirectory();
    m_deviceLock.reset();
    m_readyEvent.reset();
    m_instanceMutex.reset();
    return 0;
}

bool SpoolService::CreateInstanceMutex() {
    m_instanceMutex.reset(CreateMutexW(nullptr, TRUE, InstanceMutexName(m_spoolDirectory).GetString()));
    if (m_instanceMutex && GetLastError() == ERROR_ALREADY_EXISTS) m_instanceMutex.reset();
    return static_cast<bool>(m_instanceMutex);
}

void SpoolService::CreateReadyEvent() {
    ReadyEventSecurity security;
    if (security.Attributes())
        m_readyEvent.reset(CreateEventW(security.Attributes(), TRUE, FALSE, kReadyEventName));
}

void SpoolService::Watch() {
    UniqueFile directory(CreateFileW(m_spoolDirectory.GetString(), FILE_LIST_DIRECTORY,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                     nullptr));
    UniqueHandle port(CreateIoCompletionPort(directory.get(), nullptr, 0, 0));
    if (!port) port.reset(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0));
    if (!port) return;

    alignas(FILE_NOTIFY_INFORMATION) BYTE changes[kChangeBufferSize];
    OVERLAPPED request{};
    auto issueRead = [&]() {
        request = OVERLAPPED{};
        return ReadDirectoryChangesW(directory.get(), changes, sizeof(changes), FALSE,
                                     FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &request, nullptr) != FALSE;
    };
    bool reading = issueRead();
    // The ready event has one name for every instance and is never reset: while another spool
    // service runs, the driver that started this one finds it signalled at once and may have
    // written its first tickets before the watch above was armed. They are looked for once, now
    // that every later ticket is reported by the watch, and before the event is signalled, so that
    // what happens after it is the watch's alone; tickets older than this process (kept by the
    // switches that keep job files) stay as they are.
    RescanDirectory();
    if (m_readyEvent) SetEvent(m_readyEvent.get());

    for (;;) {
        DWORD size = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* completed = nullptr;
        BOOL waited = GetQueuedCompletionStatus(port.get(), &size, &key, &completed, m_limits.idleMs);
        if (completed) reading = false;
        if (!waited || !completed || !SpoolSettings::ProcessRSDSpoolFiles()) break;
        if (size == 0) {
            // The change buffer overflowed and its records are lost: look at the directory itself
            // once the next read is armed, so that no ticket of a burst goes without a job.
            reading = issueRead();
            RescanDirectory();
        } else {
            HandleNotifications(changes, size);
            reading = issueRead();
        }
    }

    if (reading) {
        // The buffer must outlive the read it was given to.
        CancelIoEx(directory.get(), &request);
        DWORD ignored = 0;
        GetOverlappedResult(directory.get(), &request, &ignored, TRUE);
    }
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
            if (m_ticketsWithJob.insert(TicketKey(path)).second) StartJob(path);
        } else if (isTicket && (record->Action == FILE_ACTION_REMOVED ||
                                record->Action == FILE_ACTION_RENAMED_OLD_NAME)) {
            m_ticketsWithJob.erase(TicketKey(path));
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
    // Room first: once the thread runs, its argument block must be kept whatever happens.
    m_jobArgs.reserve(m_jobArgs.size() + 1);
    m_jobThreads.reserve(m_jobThreads.size() + 1);
    HANDLE thread = CreateThread(nullptr, 0, &SpoolJob::ThreadProc, args.get(), 0, nullptr);
    m_jobArgs.push_back(std::move(args));
    if (thread) m_jobThreads.emplace_back(thread);
}

void SpoolService::RescanDirectory() {
    FixedPath pattern;
    BuildTicketPath(m_spoolDirectory, L"*", 1, pattern);
    WIN32_FIND_DATAW found;
    UniqueFindHandle search(FindFirstFileW(pattern, &found));
    std::set<std::wstring> onDisk;
    std::vector<std::wstring> newTickets;
    if (search) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            FixedPath path;
            if (!BuildTicketPath(m_spoolDirectory, found.cFileName, wcslen(found.cFileName), path)) continue;
            std::wstring key = TicketKey(path);
            onDisk.insert(key);
            if (!m_ticketsWithJob.count(key) && MadeSinceStart(found)) newTickets.emplace_back(path);
        } while (FindNextFileW(search.get(), &found));
    }
    // Tickets gone from the directory lost their removal notice; forget them.
    for (auto it = m_ticketsWithJob.begin(); it != m_ticketsWithJob.end();)
        it = onDisk.count(*it) ? std::next(it) : m_ticketsWithJob.erase(it);
    for (const std::wstring& path : newTickets) {
        m_ticketsWithJob.insert(TicketKey(path.c_str()));
        StartJob(path.c_str());
    }
}

bool SpoolService::MadeSinceStart(const WIN32_FIND_DATAW& file) const {
    ULONGLONG made = FileTimeValue(file.ftCreationTime);
    return made + kStartClockSlack >= m_startedAt;
}

void SpoolService::WaitForJobs() const {
    for (const UniqueHandle& thread : m_jobThreads) {
        DWORD code = 0;
        while (GetExitCodeThread(thread.get(), &code) && code == STILL_ACTIVE) Sleep(kShutdownPollMs);
    }
}

void SpoolService::ClearDirectory() const {
    if (SpoolSettings::DoNotClearRSDSpoolDirectory()) return;
    OperatingSystem files;
    CKString pattern;
    pattern.Format(L"*%s", L".TKT");
    files.DeleteDirectory(m_spoolDirectory, pattern);
    pattern.Format(L"*%s", L".PRN");
    files.DeleteDirectory(m_spoolDirectory, pattern);
}
