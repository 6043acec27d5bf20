#pragma once
#include <cstdint>
#include <string>

// Reads a one-entry ZIP archive field by field, as the tests check it: both headers, the
// extended timestamp fields, the end record, and the entry's data inflated.
struct ZipEntryHeaders {
    // Local header.
    uint16_t localVersionNeeded = 0, localFlags = 0, localMethod = 0, localTime = 0, localDate = 0;
    uint32_t localCrc = 0, localCompressedSize = 0, localSize = 0;
    std::string localName;
    std::string localExtra;
    // Central directory header.
    uint16_t versionMadeBy = 0, versionNeeded = 0, flags = 0, method = 0, time = 0, date = 0;
    uint32_t crc = 0, compressedSize = 0, size = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0, localHeaderOffset = 0;
    std::string name;
    std::string extra;
    // Where the data ends and what follows it.
    uint64_t dataEnd = 0;
    uint32_t signatureAfterData = 0;
    // End record.
    uint16_t entries = 0;
    uint32_t directorySize = 0, directoryOffset = 0;
    uint64_t endRecordOffset = 0;
    // The entry's data, inflated (or as stored).
    std::string data;
    bool dataInflated = false;
};

// False with a reason when the archive is not what a one-entry archive must be.
bool ReadOneEntryZip(const std::string& archive, ZipEntryHeaders& headers, std::string& problem);

// The extended timestamp field (0x5455) inside an extra field: flags and the times present.
struct ExtendedTimestamp {
    bool found = false;
    uint16_t size = 0;
    uint8_t flags = 0;
    uint32_t times[3] = {};
    int count = 0;
};
ExtendedTimestamp FindExtendedTimestamp(const std::string& extra);
