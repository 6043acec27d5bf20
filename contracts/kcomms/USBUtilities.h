#pragma once
#include <windows.h>

#include <cstring>

#include "KcommsInline.h"

// The base of the USB classes: plain facts about the device an object last dealt with, kept by the
// library as one block of words.
class KCOMMS_API USBUtilities {
public:
    USBUtilities();
    virtual ~USBUtilities();
    KCOMMS_INLINE USBUtilities(const USBUtilities& other) {
        std::memcpy(m_deviceWords, other.m_deviceWords, sizeof(m_deviceWords));
    }
    KCOMMS_INLINE USBUtilities& operator=(const USBUtilities& other) {
        std::memmove(m_deviceWords, other.m_deviceWords, sizeof(m_deviceWords));
        return *this;
    }

protected:
    ULONGLONG m_deviceWords[8];
};
