#pragma once
#include <windows.h>

#include <string>

#include "UniqueHandle.h"

// A job's hold on its ticket: a named mutex per ticket (by its full path, whatever case or form
// the spool directory was given in), held by the job's thread from its start to its end. No two
// jobs, of this service or of another one serving the same directory under another spelling, work
// on one ticket at once; a later job for the ticket waits, then finds it finished or gone. A killed
// service's holds are given up by the system.
class JobClaim {
public:
    explicit JobClaim(const wchar_t* ticketPath);
    ~JobClaim();
    JobClaim(const JobClaim&) = delete;
    JobClaim& operator=(const JobClaim&) = delete;

    // Waits until this thread holds the ticket; false when the mutex cannot be had at all.
    bool Take();

    static std::wstring Name(const wchar_t* ticketPath);

private:
    UniqueHandle m_mutex;
    bool m_held = false;
};
