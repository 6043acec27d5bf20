#pragma once
#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CKString.h"
#include "FixedPath.h"
#include "JobThreadArgs.h"
#include "SpoolLimits.h"
#include "UniqueHandle.h"

class JobFailureLog;
class ServiceStepObserver;
class SpoolerJobSource;

// The spool service of one spool directory: one instance per directory, a watcher on the
// directory's file names, one job thread per new ticket, and the clean-up when it ends.
class SpoolService {
public:
    // spoolDirectory is taken as it is (the whole command line); a trailing "\" is allowed.
    // observer: told of the steps of the service's end (tests), or none.
    SpoolService(const wchar_t* spoolDirectory, const SpoolLimits& limits, SpoolerJobSource& jobSource,
                 JobFailureLog& failureLog, ServiceStepObserver* observer = nullptr);
    ~SpoolService();
    SpoolService(const SpoolService&) = delete;
    SpoolService& operator=(const SpoolService&) = delete;

    // The whole life of the service; returns the exit status, always 0.
    int Run();

    static CKString InstanceMutexName(const CKString& spoolDirectory);
    static const wchar_t* ReadyEventName();
    // The path of a file named in a notification (nameUnits units of name, fewer when a NUL
    // comes first or the path is full); true when it names a ticket.
    static bool BuildTicketPath(const CKString& spoolDirectory, const wchar_t* name, size_t nameUnits,
                                FixedPath& ticketPath);

private:
    enum class WatchEnd { Idle, SwitchedOff, Failed };

    // Takes the directory's instance mutex: made here, or left by an instance that ended (also by
    // one that was killed), whatever else holds a handle to it. False while another instance
    // holds it.
    bool TakeInstanceMutex();
    void ReleaseInstanceMutex();
    void CreateReadyEvent();
    void StartWatch();
    bool IssueRead();
    // Runs the watcher until it has been quiet for the idle time with no job running, the switch
    // turns it off, or the wait fails.
    WatchEnd WatchUntilIdle();
    void StopWatch();
    // Starts a job for every ticket that arrived (while the directory is this instance's); notes
    // the rest.
    void HandleNotifications(const BYTE* records, DWORD size);
    void StartJob(const wchar_t* ticketPath);
    // Tickets in the directory that have no job here and are not finished (paths), the oldest
    // first; forgets tickets that are gone.
    std::vector<std::wstring> UnservedTickets();
    // Starts a job for every unserved ticket; true when it started any.
    bool RescanDirectory();
    // After the instance mutex was let go: watches a little longer for a ticket written by a
    // driver that still took the directory for served; true when one came.
    bool TicketCameAfterGivingUp();
    void WaitForJobs() const;
    void ClearDirectory();

    CKString m_spoolDirectory;
    std::vector<UniqueHandle> m_jobThreads;
    std::vector<std::unique_ptr<JobThreadArgs>> m_jobArgs;
    UniqueHandle m_deviceLock;
    UniqueHandle m_instanceMutex;
    UniqueHandle m_readyEvent;
    // Tickets given a job and not seen removed since (upper case), so that a rescan after lost
    // notifications starts no job twice.
    std::set<std::wstring> m_ticketsWithJob;
    // Tickets that got their name by a rename: they start no job, and the clean-up takes them.
    std::set<std::wstring> m_ticketsRenamedIn;
    // A ticket was told of while the directory was not this instance's.
    bool m_ticketArrived = false;
    // The watch: the directory, its completion port (which the jobs also tell of their end), the
    // buffer of the outstanding read.
    UniqueFile m_watchedDirectory;
    UniqueHandle m_port;
    alignas(FILE_NOTIFY_INFORMATION) BYTE m_changes[4096];
    OVERLAPPED m_request{};
    bool m_reading = false;
    int m_runningJobs = 0;
    ULONGLONG m_lastActivity = 0;  // GetTickCount64 of the last file-name change or job end
    SpoolLimits m_limits;
    SpoolerJobSource& m_jobSource;
    JobFailureLog& m_failureLog;
    ServiceStepObserver* m_observer;
};
