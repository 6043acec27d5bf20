#pragma once

// Why a job was not delivered, as the failure records name it. A transport notes the first reason
// it meets; the job thread adds the reasons that arise outside a transport.
enum class DeliveryFailure {
    None,
    // Raw TCP/IP
    NoDestination,       // the ticket names no address
    BadAddress,          // the address text gives no address
    NetworkUnavailable,  // Winsock or a socket could not be had
    PrinterUnreachable,  // no connection, also after the retries
    ConnectionBroken,    // reset, or another error on the connection
    PrinterStalled,      // the printer took no data for the stall bound
    // USB
    UsbPortNotFound,     // no device for the port name
    UsbPortUnavailable,  // the device could not be opened
    UsbWriteFailed,      // a write failed, or the device took no data for the stall bound
    // Cloud
    CloudFailed,  // the service did not take the job (the user was told in a box)
    // The data file and the job
    DataUnreadable,     // the data file could not be opened or read
    DataStalled,        // the driver held the data file without writing for the stall bound
    DataNeverComplete,  // the data file did not come, or stayed at one byte while held, for the bound
    TicketUnreadable,   // the ticket file is damaged or of an unknown layout
    PausedTooLong,      // the spooler job stayed paused beyond the bound and was dropped
};
