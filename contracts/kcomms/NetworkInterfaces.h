#pragma once
#include "KcommsInline.h"

// The machine's network connections.
class KCOMMS_API NetworkInterfaces {
public:
    NetworkInterfaces();
    virtual ~NetworkInterfaces();
    // No data: copying does nothing.
    KCOMMS_INLINE NetworkInterfaces(const NetworkInterfaces&) {}
    KCOMMS_INLINE NetworkInterfaces& operator=(const NetworkInterfaces&) { return *this; }

    // True when the system reports a connection to the internet for this user: the network
    // list manager's answer where it has one, otherwise an interface that is up, is not a
    // loopback and has a default gateway.
    static bool CanUserAccessInternet();
};
