/*
 * Value-initializes m_deviceWords, so its contents start at zero.
 */
#include "USBUtilities.h"

USBUtilities::USBUtilities() : m_deviceWords{} {}
USBUtilities::~USBUtilities() = default;
