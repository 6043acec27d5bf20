/*
 * Construction and destruction run no device search of their own.
 */
#include "USBDiscovery.h"

USBDiscovery::USBDiscovery() = default;
USBDiscovery::~USBDiscovery() = default;
