// kspool exports the inline members of the communications library's value classes (copy
// operations, accessors, PrintingDevice::operator==) beside the members the library supplies.
// The compiler emits every exported inline member of a class in each unit that sees the class,
// so this unit sees them all. Their virtual tables live beside the library's destructors; the
// program's export table forwards those names to the library (kspool.def).
#include "KCloudAPIJob.h"
#include "KCloudAPIJobPart.h"
#include "KCloudAPIMessage.h"
#include "KCloudAPIMimeType.h"
#include "KCloudAPIResponse.h"
#include "KCloudPrintAPI.h"
#include "KCloudUserToken.h"
#include "NetworkInterfaces.h"
#include "PrintingDevice.h"
#include "UIParam.h"
#include "UIParamGroup.h"
#include "USBDiscovery.h"
#include "USBPrint.h"
#include "USBStatus.h"
#include "USBUtilities.h"
