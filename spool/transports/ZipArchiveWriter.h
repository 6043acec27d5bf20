#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CKString.h"
#include "UniqueHandle.h"

// Results of the archive writer.
enum ZipArchiveResult : int {
    kZipOk = 0,
    kZipNoArchive = 512,       // the archive or the entry's data could not be opened
    kZipWriteFailed = 513,     // writing the archive failed
    kZipReadFailed = 514,      // reading the entry's data failed
    kZipCompressFailed = 515,  // the deflate encoder refused
    kZipTooLarge = 516,        // sizes of 4 GiB - 1 or more need ZIP64, which this writer does not write
};

// Sizes and offsets of the classic ZIP fields are below this: the value 0xFFFFFFFF itself tells
// readers to look in a ZIP64 field.
constexpr uint64_t kZipSizeLimit = 0xFFFFFFFFull;

// The entry name of a name that leaves nothing usable.
constexpr wchar_t kFallbackEntryName[] = L"document";

// Writes a standard ZIP archive (PKWARE APPNOTE) with one entry taken whole from a file, deflated
// at level 8 through zlib, streamed in chunks: the data is never held in memory at once.
//
// The local header goes out before the data and is rewritten after it with the CRC-32 and the
// sizes, so that no data descriptor follows the data and streaming readers find the sizes where
// they look first. Each entry carries an extended timestamp field (0x5455).
class ZipArchiveWriter {
public:
    // sizeLimit: the first size or offset that is too large (tests make it small).
    explicit ZipArchiveWriter(uint64_t sizeLimit = kZipSizeLimit);
    // An archive not closed is left incomplete: the caller removes it.
    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    // Creates the archive file, replacing an existing one; write access, no sharing.
    int Create(const wchar_t* archivePath);
    // Adds the file's data as it is now, opened with read sharing only: a file that another
    // process still writes cannot be added (kZipNoArchive).
    int AddFile(const wchar_t* dataFilePath, const CKString& entryName);
    // Writes the central directory and the end record and closes the file.
    int Close();

    // Entries whose names end in one of the suffixes of already compressed formats are stored.
    static bool IsStoredName(const CKString& entryName);
    // The entry name as stored: relative and inside the archive (see InsideName), UTF-8, at most
    // 259 bytes (never a cut character), "/" separators. A name that leaves nothing gets
    // kFallbackEntryName.
    static std::string StoredName(const CKString& entryName);
    // A name that stays inside the folder an archive is unpacked to: a drive ("C:"), a UNC or
    // device prefix ("\\server\share", "\\?\", "\\.\") and leading separators are dropped,
    // "." and ".." parts removed and empty parts collapsed; the parts that remain are joined with
    // "\". Empty when nothing remains.
    static CKString InsideName(const CKString& name);

private:
    struct Entry {
        std::string name;
        uint16_t method;
        uint16_t flags;
        uint16_t dosTime;
        uint16_t dosDate;
        uint32_t crc;
        uint32_t compressedSize;
        uint32_t size;
        uint32_t modified;  // Unix time
        uint32_t attributes;
        uint32_t localHeaderOffset;
    };

    int CopyData(HANDLE data, Entry& entry, uint64_t& compressed, uint64_t& size);
    bool Put(const void* bytes, size_t count);
    bool Flush();
    bool RewriteAt(uint64_t offset, const void* bytes, DWORD count);

    uint64_t m_sizeLimit;
    UniqueFile m_archive;
    std::vector<BYTE> m_out;  // bytes not yet written
    uint64_t m_offset;        // archive bytes so far, written or buffered
    std::vector<Entry> m_entries;
};
