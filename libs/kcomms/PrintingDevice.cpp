/*
 * Holds a printer's names, address and capabilities as plain values.
 */
#include "PrintingDevice.h"

PrintingDevice::PrintingDevice()
    : m_supportsColor(false), m_supportsDuplex(false), m_pagesPerMinute(0), m_state(0) {}

// Delegates first, so the flags and numbers start at false and 0.
PrintingDevice::PrintingDevice(const CKString& displayName, const CKString& printerId,
                               const CKString& serviceAddress)
    : PrintingDevice() {
    m_displayName = displayName;
    m_printerId = printerId;
    m_serviceAddress = serviceAddress;
}

PrintingDevice::~PrintingDevice() = default;
