/*
 * Checks that printers and jobs which do not exist give null, and that a job's record comes from
 * the spooler source passed to it. The double answers from a map of job numbers to status bits, so
 * the paused job needs no real print queue.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "PrintJob.h"
#include "Printer.h"

namespace {

// A spooler that knows the jobs a test gives it.
class SpoolerDouble : public SpoolerJobSource {
public:
    std::map<DWORD, DWORD> statusByJob;
    bool GetJobRecord(HANDLE, DWORD jobId, DWORD level, std::vector<BYTE>& record) override {
        auto job = statusByJob.find(jobId);
        // Only level 1 is answered, because the record built below has the layout of JOB_INFO_1W.
        if (job == statusByJob.end() || level != 1) return false;
        // Zeroing leaves the structure's string pointers null, as no texts follow it in the
        // record.
        record.assign(sizeof(JOB_INFO_1W), 0);
        auto* info = reinterpret_cast<JOB_INFO_1W*>(record.data());
        info->JobId = jobId;
        info->Status = job->second;
        return true;
    }
};

}  // namespace

TEST(Printer, UnknownPrinterGivesNoHandle) {
    Printer printer(L"No Such Printer 7f3a", false);
    EXPECT_EQ(printer.GetPrinterHandle(false), nullptr);
    EXPECT_EQ(printer.GetName(), L"No Such Printer 7f3a");
    Printer other;
    EXPECT_FALSE(other.CreateHandle(L""));
    EXPECT_EQ(other.GetPrinterHandle(false), nullptr);
}

TEST(PrintJob, GoneJobHasNoRecord) {
    PrintJob job(nullptr, 12, 1);  // the real spooler, without a printer
    EXPECT_EQ(job.GetJobInfoPtr(), nullptr);
}

TEST(PrintJob, RecordComesFromTheInjectedSpooler) {
    SpoolerDouble spooler;
    spooler.statusByJob[7] = JOB_STATUS_PAUSED | JOB_STATUS_SPOOLING;
    PrintJob paused(nullptr, 7, 1, spooler);
    ASSERT_NE(paused.GetJobInfoPtr(), nullptr);
    EXPECT_EQ(paused.GetJobInfoPtr()->JobId, 7u);
    EXPECT_TRUE(paused.GetJobInfoPtr()->Status & JOB_STATUS_PAUSED);
    PrintJob gone(nullptr, 8, 1, spooler);
    EXPECT_EQ(gone.GetJobInfoPtr(), nullptr);
    // Job 7 is known to the double, so it is the level alone that gets this one refused.
    PrintJob otherLevel(nullptr, 7, 2, spooler);
    EXPECT_EQ(otherLevel.GetJobInfoPtr(), nullptr);
}
