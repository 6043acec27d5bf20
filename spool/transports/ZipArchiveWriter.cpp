/*
 * Builds a ZIP archive front to back: Create opens the file, AddFile appends a local header and
 * the entry's data, and Close appends the central directory and the end record. Sequential bytes
 * go through Put, which buffers them in m_out and counts them in m_offset, so m_offset is the
 * position of the next byte even before it reaches the disk. RewriteAt alone goes back, to fill in
 * a header. An entry enters m_entries only after its data and header are complete, and Close lists
 * just those.
 */
#include "ZipArchiveWriter.h"

#include <zlib.h>

#include <cstring>
#include <cwctype>

namespace {

constexpr uint16_t kVersionMadeBy = 0x0B17;  // made on Windows NTFS (11), format version 2.3
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kFlagUtf8Name = 0x0800;
constexpr uint16_t kFlagMaximumCompression = 0x0002;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr int kDeflateLevel = 8;
constexpr uint16_t kExtendedTimestamp = 0x5455;
constexpr uint8_t kTimesModAccessCreate = 0x07;
constexpr size_t kLocalHeaderSize = 30;
// The whole field: 2 bytes of identifier, 2 of length, 1 of flags and three 4-byte times make 17.
// The length written inside the field leaves out the first 4 bytes, so it is 13.
constexpr size_t kLocalTimestampSize = 17;
constexpr size_t kCentralTimestampSize = 9;
constexpr size_t kLongestName = 259;
constexpr DWORD kChunk = 1024 * 1024;
// Unix times of the extended timestamp, kept within the years 1970 to 2037.
constexpr int64_t kLatestUnixTime = 2145916799;  // 2037-12-31 23:59:59 UTC

// Collects header fields in the low-byte-first order of ZIP: U32(0x04034B50) appends 50 4B 03 04.
// Text adds no length or terminator, so the caller writes the length itself.
class Bytes {
public:
    Bytes& U16(uint16_t value) {
        m_data.push_back(static_cast<BYTE>(value));
        m_data.push_back(static_cast<BYTE>(value >> 8));
        return *this;
    }
    Bytes& U32(uint32_t value) {
        U16(static_cast<uint16_t>(value));
        return U16(static_cast<uint16_t>(value >> 16));
    }
    Bytes& U8(uint8_t value) {
        m_data.push_back(value);
        return *this;
    }
    Bytes& Text(const std::string& text) {
        m_data.insert(m_data.end(), text.begin(), text.end());
        return *this;
    }
    const BYTE* Data() const { return m_data.data(); }
    size_t Size() const { return m_data.size(); }

private:
    std::vector<BYTE> m_data;
};

// FILETIME counts 100 ns ticks from 1601, and 11644473600 seconds lie between then and 1970. The
// quotient is made signed before the subtraction, so that an earlier time turns negative and is
// raised to 0 instead of wrapping; a zero FILETIME gives 0.
uint32_t UnixTime(const FILETIME& time) {
    ULARGE_INTEGER ticks;
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    int64_t seconds = static_cast<int64_t>(ticks.QuadPart / 10000000ull) - 11644473600ll;
    if (seconds < 0) seconds = 0;
    if (seconds > kLatestUnixTime) seconds = kLatestUnixTime;
    return static_cast<uint32_t>(seconds);
}

// DOS date and time of the local time that the file time shows, with the rules of daylight time
// that held on that date.
void DosDateTime(const FILETIME& utc, uint16_t& dosDate, uint16_t& dosTime) {
    SYSTEMTIME universal{}, local{};
    if (!FileTimeToSystemTime(&utc, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
        local = SYSTEMTIME{};
        local.wYear = 1980;
        local.wMonth = 1;
        local.wDay = 1;
    }
    // The DOS year has 7 bits counted from 1980, so it holds 1980 to 2107. The third SYSTEMTIME
    // member is the day of the week, unused here.
    if (local.wYear < 1980) local = SYSTEMTIME{1980, 1, 0, 1, 0, 0, 0, 0};
    if (local.wYear > 2107) local = SYSTEMTIME{2107, 12, 0, 31, 23, 59, 58, 0};
    // For 2015-03-07 16:05:09 the date is 35 << 9 | 3 << 5 | 7 = 0x4667 and the time is 16 << 11 |
    // 5 << 5 | 4 = 0x80A4. Seconds are kept in steps of two, so 9 reads back as 8.
    dosDate = static_cast<uint16_t>(((local.wYear - 1980) << 9) | (local.wMonth << 5) | local.wDay);
    dosTime = static_cast<uint16_t>((local.wHour << 11) | (local.wMinute << 5) | (local.wSecond / 2));
}

bool EndsWithNoCase(const CKString& text, const wchar_t* suffix) {
    int length = static_cast<int>(wcslen(suffix));
    return text.GetLength() >= length && text.Right(length).CompareNoCase(suffix) == 0;
}

// Ties deflateEnd to scope, so that the early returns of CopyData free the encoder's memory.
// Copying is off because two copies would end the same zlib state.
class DeflateStream {
public:
    DeflateStream() : m_stream{}, m_ready(false) {}
    ~DeflateStream() {
        if (m_ready) deflateEnd(&m_stream);
    }
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    bool Start() {
        // Raw deflate (no zlib wrapper), as ZIP stores it.
        m_ready =
            deflateInit2(&m_stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        return m_ready;
    }
    z_stream& Get() { return m_stream; }

private:
    z_stream m_stream;
    bool m_ready;
};

}  // namespace

ZipArchiveWriter::ZipArchiveWriter(uint64_t sizeLimit) : m_sizeLimit(sizeLimit), m_offset(0) {}

ZipArchiveWriter::~ZipArchiveWriter() = default;

bool ZipArchiveWriter::IsStoredName(const CKString& entryName) {
    static const wchar_t* const kCompressed[] = {L".Z",   L".zip", L".zoo", L".arc",
                                                 L".lzh", L".arj", L".gz",  L".tgz"};
    for (const wchar_t* suffix : kCompressed)
        if (EndsWithNoCase(entryName, suffix)) return true;
    return false;
}

CKString ZipArchiveWriter::InsideName(const CKString& name) {
    std::wstring text = name.Std();
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';
    size_t at = 0;
    auto startsWith = [&](const wchar_t* prefix) {
        size_t length = wcslen(prefix);
        return text.size() - at >= length && _wcsnicmp(text.c_str() + at, prefix, length) == 0;
    };
    auto skipPart = [&] {
        while (at < text.size() && text[at] != L'\\') ++at;
        if (at < text.size()) ++at;
    };
    bool unc = false;
    // These prefixes are tested before the plain double backslash, which two of them also begin
    // with. Taken as a plain UNC name, \\?\UNC\srv\share\a would lose "?" and "UNC" as server and
    // share and keep "srv\share\a"; here it becomes "a".
    if (startsWith(L"\\\\?\\") || startsWith(L"\\\\.\\") || startsWith(L"\\??\\")) {
        at += 4;  // a device or long path prefix
        if (startsWith(L"UNC\\")) {
            at += 4;
            unc = true;
        }
    } else if (startsWith(L"\\\\")) {
        at += 2;
        unc = true;
    }
    if (unc) {
        skipPart();  // the server
        skipPart();  // the share
    }
    if (text.size() - at >= 2 && iswalpha(text[at]) && text[at + 1] == L':') at += 2;  // a drive

    std::wstring inside;
    while (at < text.size()) {
        size_t end = text.find(L'\\', at);
        if (end == std::wstring::npos) end = text.size();
        std::wstring part = text.substr(at, end - at);
        // A ".." part is dropped, not resolved against the part before it: "a\..\b" becomes "a\b".
        if (!part.empty() && part != L"." && part != L"..") {
            if (!inside.empty()) inside += L'\\';
            inside += part;
        }
        at = end + 1;
    }
    return CKString(inside);
}

std::string ZipArchiveWriter::StoredName(const CKString& entryName) {
    CKString name = InsideName(entryName);
    if (name.IsEmpty()) name = kFallbackEntryName;
    std::string utf8 = name.GetAsUtf8();
    if (utf8.size() > kLongestName) {
        size_t cut = kLongestName;
        // utf8[cut] is the first byte to go. If it continues a character, the cut moves back to
        // that character's lead byte: with a two-byte character at 258 and 259, the name is cut to
        // 258 bytes.
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;  // a continuation byte
        utf8.resize(cut);
        // The cut may end the name in a separator or a "." or ".." part.
        name = InsideName(CKString::FromUtf8(utf8.data(), static_cast<int>(utf8.size())));
        if (name.IsEmpty()) name = kFallbackEntryName;
        utf8 = name.GetAsUtf8();
    }
    // Done last, since InsideName joins with backslashes. Going byte by byte works because no byte
    // of a multi-byte UTF-8 character is below 0x80.
    for (char& c : utf8)
        if (c == '\\') c = '/';
    return utf8;
}

int ZipArchiveWriter::Create(const wchar_t* archivePath) {
    m_archive.reset(
        CreateFileW(archivePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!m_archive) return kZipNoArchive;
    m_out.reserve(kChunk);
    m_offset = 0;
    m_entries.clear();
    return kZipOk;
}

bool ZipArchiveWriter::Flush() {
    const BYTE* at = m_out.data();
    size_t left = m_out.size();
    // WriteFile may take fewer bytes than offered, so the rest is offered again; a call that takes
    // none counts as failure, or the loop might not end.
    while (left > 0) {
        DWORD written = 0;
        DWORD count = left > kChunk ? kChunk : static_cast<DWORD>(left);
        if (!WriteFile(m_archive.get(), at, count, &written, nullptr) || written == 0) return false;
        at += written;
        left -= written;
    }
    m_out.clear();
    return true;
}

// Flushes before the buffer would pass kChunk: with 1048000 bytes waiting, 1000 more make 1049000,
// above 1048576, so the waiting bytes go out first. m_offset moves on only once the bytes are
// accepted.
bool ZipArchiveWriter::Put(const void* bytes, size_t count) {
    if (m_out.size() + count > kChunk && !Flush()) return false;
    const BYTE* from = static_cast<const BYTE*>(bytes);
    m_out.insert(m_out.end(), from, from + count);
    m_offset += count;
    return true;
}

// The flush comes first for two reasons: the bytes to replace may still sit in m_out, and buffered
// bytes written after the seek would land in the middle of the file. m_offset stays as it is,
// because nothing is added.
bool ZipArchiveWriter::RewriteAt(uint64_t offset, const void* bytes, DWORD count) {
    if (!Flush()) return false;
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    if (!SetFilePointerEx(m_archive.get(), position, nullptr, FILE_BEGIN)) return false;
    if (!WriteFile(m_archive.get(), bytes, count, &written, nullptr) || written != count) return false;
    position.QuadPart = 0;
    return SetFilePointerEx(m_archive.get(), position, nullptr, FILE_END) != 0;
}

int ZipArchiveWriter::CopyData(HANDLE data, Entry& entry, uint64_t& compressed, uint64_t& size) {
    std::vector<BYTE> input(kChunk);
    std::vector<BYTE> output(entry.method == kMethodDeflated ? kChunk : 0);
    DeflateStream deflater;
    if (entry.method == kMethodDeflated && !deflater.Start()) return kZipCompressFailed;
    uLong crc = crc32(0, Z_NULL, 0);
    compressed = 0;
    size = 0;
    for (bool end = false; !end;) {
        DWORD got = 0;
        if (!ReadFile(data, input.data(), kChunk, &got, nullptr)) return kZipReadFailed;
        // The empty read at the end of the file still goes through the loop once, since deflate
        // must be called with Z_FINISH to end its stream. An empty file that is deflated therefore
        // gets a short but complete stream.
        end = got == 0;
        size += got;
        // Tested before the sizes are narrowed to 32 bits. Stored data needs no second test, as
        // its compressed size equals this one.
        if (size >= m_sizeLimit) return kZipTooLarge;
        crc = crc32(crc, input.data(), got);
        if (entry.method == kMethodStored) {
            if (got && !Put(input.data(), got)) return kZipWriteFailed;
            compressed += got;
            continue;
        }
        z_stream& stream = deflater.Get();
        stream.next_in = input.data();
        stream.avail_in = got;
        int result = Z_OK;
        // A full output buffer may mean that more is waiting inside zlib, so deflate is called
        // again until it leaves room. After the last read it goes on until Z_STREAM_END.
        // Z_BUF_ERROR is no failure here: it comes when the previous call filled the buffer
        // exactly and nothing was left.
        do {
            stream.next_out = output.data();
            stream.avail_out = kChunk;
            result = deflate(&stream, end ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) return kZipCompressFailed;
            size_t produced = kChunk - stream.avail_out;
            if (produced && !Put(output.data(), produced)) return kZipWriteFailed;
            compressed += produced;
            if (compressed >= m_sizeLimit) return kZipTooLarge;
        } while (stream.avail_out == 0 || (end && result != Z_STREAM_END));
    }
    entry.crc = static_cast<uint32_t>(crc);
    return kZipOk;
}

int ZipArchiveWriter::AddFile(const wchar_t* dataFilePath, const CKString& entryName) {
    if (!m_archive) return kZipNoArchive;
    UniqueFile data(CreateFileW(dataFilePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!data || !GetFileInformationByHandle(data.get(), &facts)) return kZipNoArchive;
    if (m_offset >= m_sizeLimit) return kZipTooLarge;

    Entry entry{};
    entry.name = StoredName(entryName);
    entry.method = IsStoredName(entryName) ? kMethodStored : kMethodDeflated;
    entry.flags = entry.method == kMethodDeflated ? (kFlagUtf8Name | kFlagMaximumCompression) : kFlagUtf8Name;
    DosDateTime(facts.ftLastWriteTime, entry.dosDate, entry.dosTime);
    entry.modified = UnixTime(facts.ftLastWriteTime);
    entry.attributes = facts.dwFileAttributes;
    entry.localHeaderOffset = static_cast<uint32_t>(m_offset);

    // Sizes and CRC are not known yet: they are filled in once the data is written.
    Bytes local;
    local.U32(0x04034B50)
        .U16(kVersionNeeded)
        .U16(entry.flags)
        .U16(entry.method)
        .U16(entry.dosTime)
        .U16(entry.dosDate);
    // Placeholders for the CRC, the compressed size and the size. They start at byte 14 of the
    // header, after the 4-byte signature and five 2-byte fields, and the RewriteAt call below
    // depends on that position.
    local.U32(0).U32(0).U32(0);
    local.U16(static_cast<uint16_t>(entry.name.size())).U16(static_cast<uint16_t>(kLocalTimestampSize));
    local.Text(entry.name);
    local.U16(kExtendedTimestamp).U16(kLocalTimestampSize - 4).U8(kTimesModAccessCreate);
    local.U32(entry.modified).U32(UnixTime(facts.ftLastAccessTime)).U32(UnixTime(facts.ftCreationTime));
    if (!Put(local.Data(), local.Size())) return kZipWriteFailed;

    uint64_t compressed = 0, size = 0;
    int result = CopyData(data.get(), entry, compressed, size);
    if (result != kZipOk) return result;
    entry.compressedSize = static_cast<uint32_t>(compressed);
    entry.size = static_cast<uint32_t>(size);

    Bytes sizes;
    sizes.U32(entry.crc).U32(entry.compressedSize).U32(entry.size);
    if (!RewriteAt(entry.localHeaderOffset + 14, sizes.Data(), static_cast<DWORD>(sizes.Size())))
        return kZipWriteFailed;
    m_entries.push_back(entry);
    return kZipOk;
}

int ZipArchiveWriter::Close() {
    if (!m_archive) return kZipNoArchive;
    uint64_t directoryStart = m_offset;
    for (const Entry& entry : m_entries) {
        Bytes central;
        central.U32(0x02014B50).U16(kVersionMadeBy).U16(kVersionNeeded).U16(entry.flags).U16(entry.method);
        central.U16(entry.dosTime)
            .U16(entry.dosDate)
            .U32(entry.crc)
            .U32(entry.compressedSize)
            .U32(entry.size);
        central.U16(static_cast<uint16_t>(entry.name.size()))
            .U16(static_cast<uint16_t>(kCentralTimestampSize));
        central.U16(0).U16(0).U16(0);  // comment length, disk number, internal attributes
        central.U32(entry.attributes).U32(entry.localHeaderOffset);
        central.Text(entry.name);
        // The central copy of the timestamp field has the modification time alone, with the
        // flags of the local one.
        central.U16(kExtendedTimestamp)
            .U16(kCentralTimestampSize - 4)
            .U8(kTimesModAccessCreate)
            .U32(entry.modified);
        if (!Put(central.Data(), central.Size())) return kZipWriteFailed;
    }
    uint64_t directorySize = m_offset - directoryStart;
    // The end record has 32-bit fields for both values and is not written when either is too
    // large.
    if (directoryStart >= m_sizeLimit || directorySize >= m_sizeLimit) return kZipTooLarge;
    Bytes end;
    end.U32(0x06054B50).U16(0).U16(0);
    end.U16(static_cast<uint16_t>(m_entries.size())).U16(static_cast<uint16_t>(m_entries.size()));
    end.U32(static_cast<uint32_t>(directorySize)).U32(static_cast<uint32_t>(directoryStart)).U16(0);
    if (!Put(end.Data(), end.Size()) || !Flush()) return kZipWriteFailed;
    // The handle is taken out of m_archive so that the result of CloseHandle can be reported.
    HANDLE file = m_archive.release();
    return CloseHandle(file) ? kZipOk : kZipWriteFailed;
}
