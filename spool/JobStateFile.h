#pragma once
#include <windows.h>

#include "FixedPath.h"

// What the service knows of a job across its own ends: a small file beside the ticket, of the
// same name with the suffix ".KSJ". The driver's files are never changed for it. A job is
// marked as being sent before its delivery begins and as finished (delivered, or refused for
// good) once it ends; a service that starts takes every ticket that is not finished, so a job
// cut off by a killed service is sent again, and a delivered one whose files are kept is not.
class JobStateFile {
public:
    enum class State : DWORD {
        None = 0,      // nothing known: a job that no service has begun to deliver
        Sending = 1,   // a delivery began and may have reached the printer in part or whole
        Finished = 2,  // delivered, or refused for good: never to be delivered again
    };

    explicit JobStateFile(const wchar_t* ticketPath);
    JobStateFile(const JobStateFile&) = delete;
    JobStateFile& operator=(const JobStateFile&) = delete;

    // The state recorded for the ticket as it is now. A record made for an earlier ticket of the
    // same name (another size or write time) counts as none; one that cannot be read whole (cut
    // off by a crash while it was written) as a delivery that may have begun. deliveries: how many
    // deliveries were begun.
    State Read(DWORD& deliveries) const;
    // Records the state for the ticket as it is now; Sending reaches the disk before it returns.
    bool Write(State state, DWORD deliveries) const;
    bool Remove() const;

    const wchar_t* Path() const { return m_path; }
    // The state file of a ticket: its path with the last four units replaced by ".KSJ".
    static void PathOf(const wchar_t* ticketPath, FixedPath& statePath);
    static const wchar_t* Suffix();

private:
    FixedPath m_ticketPath;
    FixedPath m_path;
};
