#include "PrintJob.h"

#include <winspool.h>

namespace {

class SystemSpooler : public SpoolerJobSource {
public:
    bool GetJobRecord(HANDLE printer, DWORD jobId, DWORD level, std::vector<BYTE>& record) override {
        record.clear();
        if (!printer) return false;
        DWORD needed = 0;
        // With no buffer this call only reports the size needed; 0 leaves nothing to fetch.
        GetJobW(printer, jobId, level, nullptr, 0, &needed);
        if (needed == 0) return false;
        // The record may grow between the two calls while the spooler works on the job.
        for (int attempt = 0; attempt < 3; ++attempt) {
            record.assign(needed, 0);
            if (GetJobW(printer, jobId, level, record.data(), needed, &needed)) return true;
            // Only a buffer that is too small is worth another round, and needed already holds the
            // new size.
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
        }
        record.clear();
        return false;
    }
};

}  // namespace

SpoolerJobSource::~SpoolerJobSource() = default;

SpoolerJobSource& SpoolerJobSource::System() {
    // Made once and never destroyed: it holds nothing, and a static object's destructor would
    // run in the library's detach.
    static SystemSpooler* const spooler = new SystemSpooler();
    return *spooler;
}

PrintJob::PrintJob(HANDLE printer, DWORD jobId, DWORD level) : PrintJob(printer, jobId, level, SpoolerJobSource::System()) {}

PrintJob::PrintJob(HANDLE printer, DWORD jobId, DWORD level, SpoolerJobSource& source) : m_level(level) {
    if (!source.GetJobRecord(printer, jobId, level, m_record)) m_record.clear();
}

PrintJob::~PrintJob() = default;

const JOB_INFO_1W* PrintJob::GetJobInfoPtr() const {
    // The empty record of a failed fetch ends here too. The pointer returned below leads into
    // m_record, so it must not outlive this object.
    if (m_level != 1 || m_record.size() < sizeof(JOB_INFO_1W)) return nullptr;
    return reinterpret_cast<const JOB_INFO_1W*>(m_record.data());
}
