#pragma once

// Told by a transport once per delivery, just before the first byte can reach the device: the
// connection stands, the port is open, or the cloud job is about to be made. Until then a job
// that is cut off has reached nothing.
class DeliveryStartObserver {
public:
    virtual ~DeliveryStartObserver() = default;
    virtual void DeliveryBegins() = 0;
};
