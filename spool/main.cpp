// kspool: the spool service. The print driver starts it with the spool directory as the whole
// command line; it shows no window of its own.
#include <windows.h>

#include "JobFailureLog.h"
#include "PrintJob.h"
#include "SpoolLimits.h"
#include "SpoolService.h"
#include "SystemEventLog.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    SystemEventLog eventLog;
    FixedPath logFolder;
    JobFailureLog::DefaultFolder(logFolder);
    JobFailureLog failureLog(eventLog, logFolder);
    SpoolService service(GetCommandLineW(), SpoolLimits(), SpoolerJobSource::System(), failureLog);
    return service.Run();
}
