#pragma once
#include "KcommsInline.h"
#include "USBUtilities.h"

// The library's search for USB printers; it keeps nothing beyond the facts of its base.
class KCOMMS_API USBDiscovery : public USBUtilities {
public:
    USBDiscovery();
    ~USBDiscovery() override;
    KCOMMS_INLINE USBDiscovery(const USBDiscovery& other) : USBUtilities(other) {}
    KCOMMS_INLINE USBDiscovery& operator=(const USBDiscovery& other) {
        USBUtilities::operator=(other);
        return *this;
    }
};
