/*
 * Parses a ZIP archive that holds exactly one entry and gives back the header fields, the name and
 * the unpacked data. Reading starts at the end record, follows its offset to the central header
 * and that one's offset to the local header, then unpacks the data. The two headers are kept in
 * separate fields and not compared here, which is left to the tests. A structural mismatch ends
 * the reading with a text in problem.
 */
#include "ZipReader.h"

#include <zlib.h>

namespace {

// ZIP numbers are little-endian. The casts to unsigned char keep bytes from 0x80 up from being
// sign-extended; the caller has to make sure that the bytes exist.
uint16_t U16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

uint32_t U32(const std::string& bytes, size_t at) {
    return U16(bytes, at) | (static_cast<uint32_t>(U16(bytes, at + 2)) << 16);
}

// Unpacks raw deflate data in pieces of 64 KB. Input that stops too early makes inflate return an
// error, which ends the loop.
bool Inflate(const std::string& compressed, std::string& out) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    char buffer[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof(buffer);
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof(buffer) - stream.avail_out);
    }
    // Bytes left over after the end of the stream count as a failure too, so the recorded
    // compressed size must be exact.
    bool ended = result == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return ended;
}

}  // namespace

bool ReadOneEntryZip(const std::string& archive, ZipEntryHeaders& h, std::string& problem) {
    // 22 bytes is an end record without a comment, and it is expected at the very end. The comma
    // expression stores the message and returns false.
    if (archive.size() < 22) return problem = "shorter than an end record", false;
    size_t end = archive.size() - 22;
    if (U32(archive, end) != 0x06054B50) return problem = "no end record at the end", false;
    h.endRecordOffset = end;
    h.entries = U16(archive, end + 10);
    h.directorySize = U32(archive, end + 12);
    h.directoryOffset = U32(archive, end + 16);
    if (U16(archive, end + 8) != h.entries) return problem = "entry counts differ", false;
    // Added in 64 bits, so that large values cannot wrap around to a matching sum.
    if (h.directoryOffset + static_cast<uint64_t>(h.directorySize) != end)
        return problem = "directory does not end at the end record", false;

    size_t c = h.directoryOffset;
    if (c + 46 > archive.size() || U32(archive, c) != 0x02014B50) return problem = "no central header", false;
    h.versionMadeBy = U16(archive, c + 4);
    h.versionNeeded = U16(archive, c + 6);
    h.flags = U16(archive, c + 8);
    h.method = U16(archive, c + 10);
    h.time = U16(archive, c + 12);
    h.date = U16(archive, c + 14);
    h.crc = U32(archive, c + 16);
    h.compressedSize = U32(archive, c + 20);
    h.size = U32(archive, c + 24);
    uint16_t nameLength = U16(archive, c + 28), extraLength = U16(archive, c + 30),
             commentLength = U16(archive, c + 32);
    h.internalAttributes = U16(archive, c + 36);
    h.externalAttributes = U32(archive, c + 38);
    h.localHeaderOffset = U32(archive, c + 42);
    h.name = archive.substr(c + 46, nameLength);
    h.extra = archive.substr(c + 46 + nameLength, extraLength);
    // The fixed 46 bytes and the three variable parts must fill the directory exactly, which rules
    // out a second header.
    if (46u + nameLength + extraLength + commentLength != h.directorySize)
        return problem = "directory holds more than one header", false;

    size_t l = h.localHeaderOffset;
    if (l + 30 > archive.size() || U32(archive, l) != 0x04034B50) return problem = "no local header", false;
    h.localVersionNeeded = U16(archive, l + 4);
    h.localFlags = U16(archive, l + 6);
    h.localMethod = U16(archive, l + 8);
    h.localTime = U16(archive, l + 10);
    h.localDate = U16(archive, l + 12);
    h.localCrc = U32(archive, l + 14);
    h.localCompressedSize = U32(archive, l + 18);
    h.localSize = U32(archive, l + 22);
    uint16_t localNameLength = U16(archive, l + 26), localExtraLength = U16(archive, l + 28);
    h.localName = archive.substr(l + 30, localNameLength);
    h.localExtra = archive.substr(l + 30 + localNameLength, localExtraLength);
    size_t dataStart = l + 30 + localNameLength + localExtraLength;
    h.dataEnd = dataStart + static_cast<uint64_t>(h.localCompressedSize);
    // The extra 4 bytes cover the signature read next.
    if (h.dataEnd + 4 > archive.size()) return problem = "data runs past the archive", false;
    h.signatureAfterData = U32(archive, static_cast<size_t>(h.dataEnd));

    std::string stored = archive.substr(dataStart, h.localCompressedSize);
    if (h.localMethod == 8) {
        if (!Inflate(stored, h.data)) return problem = "data does not inflate", false;
        h.dataInflated = true;
    } else if (h.localMethod == 0) {
        h.data = stored;
    } else {
        return problem = "unknown method", false;
    }
    return true;
}

ExtendedTimestamp FindExtendedTimestamp(const std::string& extra) {
    ExtendedTimestamp found;
    for (size_t at = 0; at + 4 <= extra.size();) {
        uint16_t id = U16(extra, at), size = U16(extra, at + 2);
        if (id == 0x5455 && size >= 1 && at + 4 + size <= extra.size()) {
            found.found = true;
            found.size = size;
            found.flags = static_cast<uint8_t>(extra[at + 4]);
            // The number of times follows from the size, not from the flags. Size 13 gives three,
            // the last ending at 17 = 13 + 4; size 5 gives one, since a second would end at 13,
            // beyond 9.
            for (size_t t = 0; t < 3 && 5 + 4 * t + 4 <= size + 4u; ++t) {
                found.times[t] = U32(extra, at + 5 + 4 * t);
                found.count = static_cast<int>(t) + 1;
            }
            return found;
        }
        // Skips a field with another id: 4 bytes of id and length, then its content.
        at += 4 + size;
    }
    return found;
}
