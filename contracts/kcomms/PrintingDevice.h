/*
 * Stores what is known about one printer as a copyable value. Identity rests on the printer id
 * together with the service address; the remaining fields, such as name, status and capabilities,
 * only describe the device and play no part in equality. Two records of one printer taken at
 * different times therefore compare equal even when their status differs.
 */
#pragma once
#include <windows.h>

#include "CKString.h"
#include "KcommsInline.h"

// A printer as a cloud print service or a discovery lists it.
class KCOMMS_API PrintingDevice {
public:
    PrintingDevice();
    // A device known by its id at a service.
    PrintingDevice(const CKString& displayName, const CKString& printerId, const CKString& serviceAddress);
    // Not virtual, so an object of a derived class must not be deleted through a PrintingDevice
    // pointer.
    ~PrintingDevice();
    // Members are initialised in the order of their declaration, whatever the order of this list;
    // keep the two alike when adding a field.
    KCOMMS_INLINE PrintingDevice(const PrintingDevice& other)
        : m_displayName(other.m_displayName),
          m_printerId(other.m_printerId),
          m_model(other.m_model),
          m_manufacturer(other.m_manufacturer),
          m_location(other.m_location),
          m_serviceAddress(other.m_serviceAddress),
          m_serialNumber(other.m_serialNumber),
          m_firmwareVersion(other.m_firmwareVersion),
          m_macAddress(other.m_macAddress),
          m_ipAddress(other.m_ipAddress),
          m_hostName(other.m_hostName),
          m_portName(other.m_portName),
          m_driverName(other.m_driverName),
          m_status(other.m_status),
          m_statusDetail(other.m_statusDetail),
          m_description(other.m_description),
          m_ownerName(other.m_ownerName),
          m_supportsColor(other.m_supportsColor),
          m_supportsDuplex(other.m_supportsDuplex),
          m_pagesPerMinute(other.m_pagesPerMinute),
          m_state(other.m_state) {}
    // Replaces the id and the service address too, so after assignment the target stands for the
    // other device.
    KCOMMS_INLINE PrintingDevice& operator=(const PrintingDevice& other) {
        m_displayName = other.m_displayName;
        m_printerId = other.m_printerId;
        m_model = other.m_model;
        m_manufacturer = other.m_manufacturer;
        m_location = other.m_location;
        m_serviceAddress = other.m_serviceAddress;
        m_serialNumber = other.m_serialNumber;
        m_firmwareVersion = other.m_firmwareVersion;
        m_macAddress = other.m_macAddress;
        m_ipAddress = other.m_ipAddress;
        m_hostName = other.m_hostName;
        m_portName = other.m_portName;
        m_driverName = other.m_driverName;
        m_status = other.m_status;
        m_statusDetail = other.m_statusDetail;
        m_description = other.m_description;
        m_ownerName = other.m_ownerName;
        m_supportsColor = other.m_supportsColor;
        m_supportsDuplex = other.m_supportsDuplex;
        m_pagesPerMinute = other.m_pagesPerMinute;
        m_state = other.m_state;
        return *this;
    }

    // The same device: the same id at the same service.
    KCOMMS_INLINE bool operator==(const PrintingDevice& other) const {
        // Both parts are needed because an id is only meaningful within its service: id "7" at one
        // address and id "7" at another are different printers. The addresses are compared only
        // when the ids match.
        return m_printerId.Compare(other.m_printerId) == 0 &&
               m_serviceAddress.Compare(other.m_serviceAddress) == 0;
    }

private:
    CKString m_displayName;
    CKString m_printerId;
    CKString m_model;
    CKString m_manufacturer;
    CKString m_location;
    CKString m_serviceAddress;
    CKString m_serialNumber;
    CKString m_firmwareVersion;
    CKString m_macAddress;
    CKString m_ipAddress;
    CKString m_hostName;
    CKString m_portName;
    CKString m_driverName;
    CKString m_status;
    CKString m_statusDetail;
    CKString m_description;
    CKString m_ownerName;
    // This flag and the three members after it are plain types without initialisers, so each
    // constructor has to set them, including the one that receives only three texts.
    bool m_supportsColor;
    bool m_supportsDuplex;
    LONG m_pagesPerMinute;
    LONG m_state;
};
