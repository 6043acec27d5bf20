/*
 * Maps a transport kind to a newly made transport that takes the given delivery limits; the caller
 * owns the result and must check it for null.
 */
#include "TransportFactory.h"

#include "CIPPrintClass.h"
#include "CUSBPrintClass.h"
#include "KorviaCloudPrint.h"

std::unique_ptr<CPrintClass> CreateTransport(DWORD transportKind, const DeliveryLimits& limits) {
    switch (transportKind) {
        case kTransportRawTcp:
            return std::make_unique<CIPPrintClass>(limits);
        case kTransportUsb:
            return std::make_unique<CUSBPrintClass>(limits);
        case kTransportCloud:
            return std::make_unique<KorviaCloudPrint>(limits);
        default:
            return nullptr;
    }
}
