#pragma once
#include <windows.h>
#include <winspool.h>
#include <vector>
#include "KutilApi.h"

// Where job records come from: the spooler, or a test's own table.
class KUTIL_API SpoolerJobSource {
public:
    virtual ~SpoolerJobSource();
    // Fills record with the job's record at that level; false when the job is gone.
    virtual bool GetJobRecord(HANDLE printer, DWORD jobId, DWORD level, std::vector<BYTE>& record) = 0;
    static SpoolerJobSource& System();  // GetJobW of the real spooler
};

// One spooler job's record, read once at construction.
class KUTIL_API PrintJob {
public:
    PrintJob(HANDLE printer, DWORD jobId, DWORD level);
    PrintJob(HANDLE printer, DWORD jobId, DWORD level, SpoolerJobSource& source);
    ~PrintJob();
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

    // The level-1 record; null when the job does not exist (or another level was read).
    const JOB_INFO_1W* GetJobInfoPtr() const;

private:
    std::vector<BYTE> m_record;
    DWORD m_level;
};
