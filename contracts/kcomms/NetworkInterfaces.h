#pragma once
#include "KcommsApi.h"

// The machine's network connections.
class KCOMMS_API NetworkInterfaces {
public:
    NetworkInterfaces();
    virtual ~NetworkInterfaces();

    // True when the system reports a connection to the internet for this user: the network
    // list manager's answer where it has one, otherwise an interface that is up, is not a
    // loopback and has a default gateway.
    static bool CanUserAccessInternet();
};
