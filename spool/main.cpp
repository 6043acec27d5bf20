// kspool: the spool service. The print driver starts it with the spool directory as the whole
// command line; it shows no window of its own.
#include <windows.h>

#include "PrintJob.h"
#include "SpoolLimits.h"
#include "SpoolService.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    SpoolService service(GetCommandLineW(), SpoolLimits(), SpoolerJobSource::System());
    return service.Run();
}
