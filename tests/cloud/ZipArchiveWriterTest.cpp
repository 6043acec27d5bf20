// The one-entry ZIP archive: its header values, its data, and the files it cannot pack. The
// archives of the table are also left for the independent ZIP tools (check-zip-tools.sh).
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "TestPaths.h"
#include "support/DriverFile.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"
#include "ZipReader.h"
#include "transports/ZipArchiveWriter.h"

namespace {

// PostScript-like print data: what the driver writes, and what the archive is made for.
std::string PrintData(size_t size) {
    // A page is appended until the size is reached, then resize cuts the text to the exact byte
    // count, so it usually ends in the middle of a line. A size smaller than the preamble simply
    // gives a piece of the preamble.
    std::string data = "%!PS-Adobe-3.0\n%%Creator: Korvia test\n%%Pages: (atend)\n";
    // The fixed seed makes a given size yield the same bytes on repeated runs, so a failing
    // comparison can be reproduced.
    std::mt19937 random(7);
    for (int page = 1; data.size() < size; ++page) {
        data += "%%Page: " + std::to_string(page) + " " + std::to_string(page) + "\n";
        for (int line = 0; line < 40 && data.size() < size; ++line) {
            data += std::to_string(72 + random() % 400) + " " + std::to_string(72 + random() % 650) +
                    " moveto (Line " + std::to_string(line) + " of page " + std::to_string(page) + ") show\n";
        }
        data += "showpage\n";
    }
    data.resize(size);
    return data;
}

// Bytes that deflate cannot shrink. One low byte is taken per draw from a fixed seed, so a shorter
// result is a prefix of a longer one.
std::string RandomData(size_t size) {
    std::mt19937 random(11);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    return data;
}

// Reads the fields as UTC. The weekday is passed as 0 because SystemTimeToFileTime ignores it; a
// date it rejects would come back as a zero FILETIME, since its result is not checked.
FILETIME FileTimeOf(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
    SYSTEMTIME utc{year, month, 0, day, hour, minute, second, 0};
    FILETIME time{};
    SystemTimeToFileTime(&utc, &time);
    return time;
}

// FILETIME counts 100 ns ticks from 1601: dividing by 10000000 gives seconds, and 11644473600 is
// the number of seconds from 1601 to 1970. 1 June 1975, 12:00 gives 170856000. A time before 1970
// wraps around in the unsigned result, which is why the 1960 case further down spells out its
// expected 0.
uint32_t UnixTimeOf(const FILETIME& time) {
    ULARGE_INTEGER ticks{{time.dwLowDateTime, time.dwHighDateTime}};
    return static_cast<uint32_t>(ticks.QuadPart / 10000000ull - 11644473600ull);
}

// Opens the file for its attributes alone, which is enough for SetFileTime, and closes it before
// returning so that the handle does not stand in the way of packing.
bool SetTimes(const std::wstring& path, const FILETIME& created, const FILETIME& accessed,
              const FILETIME& written) {
    HANDLE file =
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = SetFileTime(file, &created, &accessed, &written) != 0;
    CloseHandle(file);
    return ok;
}

// The DOS date and time that the last-write time shows in the local time zone.
void ExpectedDos(const FILETIME& written, uint16_t& date, uint16_t& time) {
    SYSTEMTIME utc{}, local{};
    FileTimeToSystemTime(&written, &utc);
    // The null zone means the one set on the machine, with its daylight saving rule for that date,
    // so the expected DOS values differ from machine to machine.
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    // Seven bits of years since 1980, four of month, five of day: 7 March 2015 is 35 << 9 | 3 << 5
    // | 7 = 0x4667. The time below has five bits left for seconds and so counts in steps of two:
    // 16:05:09 becomes 0x80A4, with 9 / 2 = 4.
    date = static_cast<uint16_t>(((local.wYear - 1980) << 9) | (local.wMonth << 5) | local.wDay);
    time = static_cast<uint16_t>((local.wHour << 11) | (local.wMinute << 5) | (local.wSecond / 2));
}

// Runs the three steps in the order the writer needs and stops at the first one that fails,
// returning its code. Close belongs to the result: it can still refuse an archive whose entry was
// accepted.
int WriteArchive(const std::wstring& archive, const std::wstring& data, const CKString& entryName) {
    ZipArchiveWriter writer;
    int result = writer.Create(archive.c_str());
    if (result == kZipOk) result = writer.AddFile(data.c_str(), entryName);
    if (result == kZipOk) result = writer.Close();
    return result;
}

std::wstring ToolFixtureDirectory() { return TestProgramDirectory() + L"cloud-zip-fixtures"; }

struct ArchiveCase {
    const char* tag;  // file names of the fixtures for the ZIP tools
    const wchar_t* entryName;
    // A function instead of a string, so that the megabytes of a row are built when its test runs
    // and not at program start.
    std::string (*data)();
    // The expected ZIP method, 8 for deflate and 0 for stored; the expected flags and the text of
    // the fixture's .method file follow from it.
    uint16_t method;
    uint32_t extraAttributes;  // set on the data file besides the archive bit
};

std::string Empty() { return std::string(); }
std::string OneByte() { return "x"; }
std::string SmallText() { return PrintData(100 * 1024); }
// An odd length is not a multiple of an even buffer size, so a reader working in such blocks must
// cope with a short last block.
std::string LargeText() { return PrintData(12 * 1024 * 1024 + 123); }
std::string Incompressible() { return RandomData(3 * 1024 * 1024 + 1); }

// The rows differ in what could go wrong: no data at all, data that does not shrink, more data
// than a small buffer holds, a name beyond ASCII, a name whose upper-case extension selects
// storing, and a name with folders. Empty data is still expected as method 8. A tag serves as file
// name and as test name, so it must be unique.
const ArchiveCase kCases[] = {
    {"text", L"report.ps", SmallText, 8, 0},
    {"empty", L"empty.ps", Empty, 8, 0},
    {"onebyte", L"one.ps", OneByte, 8, FILE_ATTRIBUTE_READONLY},
    {"random", L"noise.ps", Incompressible, 8, 0},
    {"large", L"large document.ps", LargeText, 8, 0},
    {"utf8", L"R\u00e9sum\u00e9 \u05e9\u05dc\u05d5\u05dd \u2713.ps", SmallText, 8, FILE_ATTRIBUTE_HIDDEN},
    {"stored", L"already packed.TGZ", SmallText, 0, 0},
    {"folders", L"sub\\folder\\page.ps", SmallText, 8, 0},
};

class ZipArchiveTable : public ::testing::TestWithParam<ArchiveCase> {};

TEST_P(ZipArchiveTable, WritesOneStandardEntryWithTheFixedHeaderValues) {
    const ArchiveCase& c = GetParam();
    TempDirectory dir(L"zip");
    std::wstring dataPath = dir.File(L"job.PRN"), archivePath = dir.File(L"job.PRN.zip");
    std::string data = c.data();
    ASSERT_TRUE(WriteWholeFile(dataPath, data));
    // Three different times, so that two swapped fields are noticed. The odd second in the write
    // time also separates the two formats: the DOS field loses it, the extended timestamp keeps
    // it.
    FILETIME created = FileTimeOf(2014, 12, 24, 8, 30, 0), accessed = FileTimeOf(2015, 3, 8, 9, 0, 1),
             written = FileTimeOf(2015, 3, 7, 16, 5, 9);
    // Set after the data is written, because writing would move the last-write time again.
    ASSERT_TRUE(SetTimes(dataPath, created, accessed, written));
    if (c.extraAttributes) {
        // SetFileAttributesW replaces the whole set, so the archive bit is given again. A
        // read-only file could no longer be written, hence this comes after the data.
        ASSERT_TRUE(SetFileAttributesW(dataPath.c_str(), FILE_ATTRIBUTE_ARCHIVE | c.extraAttributes));
    }
    // Read back from the file instead of taken from the table, so the header is compared with what
    // the system really reports.
    DWORD attributes = GetFileAttributesW(dataPath.c_str());
    // The file system may keep no creation time of its own (Wine on Linux): the times as Windows
    // reports them are the ones the archive must carry.
    WIN32_FILE_ATTRIBUTE_DATA facts{};
    ASSERT_TRUE(GetFileAttributesExW(dataPath.c_str(), GetFileExInfoStandard, &facts));
    // The write time must have been kept to the second, because the DOS fields and both timestamps
    // are compared with it. The other two are compared with the reported facts.
    ASSERT_EQ(UnixTimeOf(facts.ftLastWriteTime), UnixTimeOf(written));

    ASSERT_EQ(WriteArchive(archivePath, dataPath, c.entryName), kZipOk);
    // Windows refuses to delete a read-only file, so the attributes are dropped once the archive
    // has recorded them.
    SetFileAttributesW(dataPath.c_str(), FILE_ATTRIBUTE_NORMAL);

    ZipEntryHeaders h;
    std::string problem;
    std::string archive = ReadWholeFile(archivePath);
    ASSERT_TRUE(ReadOneEntryZip(archive, h, problem)) << problem;
    EXPECT_EQ(h.data, data);
    EXPECT_EQ(h.entries, 1);

    // The expected name comes from StoredName itself: this test shows that both headers carry its
    // result, while the tests of StoredName further down check the text.
    std::string name = ZipArchiveWriter::StoredName(c.entryName);
    EXPECT_EQ(name.find('\\'), std::string::npos);
    EXPECT_EQ(h.name, name);
    EXPECT_EQ(h.localName, name);

    // The high byte is host system code 11, the low byte 0x17 is 23, read as version 2.3. The
    // needed version 20 below means 2.0, the first with deflate, and is expected for stored
    // entries too.
    EXPECT_EQ(h.versionMadeBy, 0x0B17);
    EXPECT_EQ(h.versionNeeded, 20);
    EXPECT_EQ(h.localVersionNeeded, 20);
    // Bit 11 (0x0800) marks the name as UTF-8. Bit 1 (0x0002) states the maximum compression
    // option and has a meaning for deflate, so a stored entry leaves it clear. Bit 3, which would
    // announce a data descriptor, is clear in both values.
    uint16_t flags = c.method == 8 ? 0x0802 : 0x0800;
    EXPECT_EQ(h.flags, flags);
    EXPECT_EQ(h.localFlags, flags);
    EXPECT_EQ(h.method, c.method);
    EXPECT_EQ(h.localMethod, c.method);

    // The local header was rewritten after the data: no data descriptor, same values as the centre.
    uint32_t crc = static_cast<uint32_t>(crc32(
        crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    EXPECT_EQ(h.crc, crc);
    EXPECT_EQ(h.localCrc, crc);
    EXPECT_EQ(h.size, data.size());
    EXPECT_EQ(h.localSize, data.size());
    EXPECT_EQ(h.localCompressedSize, h.compressedSize);
    // This is the signature of a central header. A data descriptor would put its own bytes in this
    // place.
    EXPECT_EQ(h.signatureAfterData, 0x02014B50u) << "something follows the data";
    EXPECT_EQ(h.dataEnd, h.directoryOffset);
    if (c.method == 8) {
        EXPECT_TRUE(h.dataInflated);
    }

    uint16_t date = 0, time = 0;
    ExpectedDos(written, date, time);
    EXPECT_EQ(h.date, date);
    EXPECT_EQ(h.time, time);
    EXPECT_EQ(h.localDate, date);
    EXPECT_EQ(h.localTime, time);

    // 17 bytes are 4 for id and length, 1 for the flags and three times of 4 bytes.
    ASSERT_EQ(h.localExtra.size(), 17u);
    ExtendedTimestamp local = FindExtendedTimestamp(h.localExtra);
    ASSERT_TRUE(local.found);
    EXPECT_EQ(local.size, 13);
    EXPECT_EQ(local.flags, 7);
    EXPECT_EQ(local.times[0], UnixTimeOf(written));
    EXPECT_EQ(local.times[1], UnixTimeOf(facts.ftLastAccessTime));
    EXPECT_EQ(local.times[2], UnixTimeOf(facts.ftCreationTime));
    // The central field has the write time alone: 4 + 1 + 4 = 9 bytes. Its flags still say 7,
    // because they describe which times the local header holds.
    ASSERT_EQ(h.extra.size(), 9u);
    ExtendedTimestamp central = FindExtendedTimestamp(h.extra);
    ASSERT_TRUE(central.found);
    EXPECT_EQ(central.size, 5);
    EXPECT_EQ(central.flags, 7);
    EXPECT_EQ(central.times[0], UnixTimeOf(written));

    EXPECT_EQ(h.externalAttributes, attributes);
    EXPECT_EQ(h.internalAttributes, 0);
    EXPECT_EQ(h.localHeaderOffset, 0u);

    // Left for the independent tools, with the data it must give back.
    std::wstring fixtures = ToolFixtureDirectory();
    // The call fails when the folder is left from an earlier case or run, which does no harm; a
    // folder that is truly missing shows in the writes below.
    CreateDirectoryW(fixtures.c_str(), nullptr);
    // Widens character by character, which is right for the plain ASCII tags of the table.
    std::wstring tag(c.tag, c.tag + strlen(c.tag));
    EXPECT_TRUE(WriteWholeFile(fixtures + L"\\" + tag + L".zip", archive));
    EXPECT_TRUE(WriteWholeFile(fixtures + L"\\" + tag + L".data", data));
    EXPECT_TRUE(WriteWholeFile(fixtures + L"\\" + tag + L".method", c.method == 8 ? "deflated" : "stored"));
}

INSTANTIATE_TEST_SUITE_P(Archives, ZipArchiveTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ArchiveCase>& info) {
                             // GoogleTest accepts letters, digits and underscores here, so a new
                             // tag must keep to them.
                             return std::string(info.param.tag);
                         });

// Compresses the same data directly with zlib and compares the lengths, so a change of level,
// window, memory level or strategy in the writer is likely to show here.
TEST(ZipArchiveWriter, CompressesLikeZlibAtLevelEight) {
    TempDirectory dir(L"zip");
    std::string data = PrintData(2 * 1024 * 1024);
    ASSERT_TRUE(WriteWholeFile(dir.File(L"d.PRN"), data));
    ASSERT_EQ(WriteArchive(dir.File(L"d.zip"), dir.File(L"d.PRN"), L"d.ps"), kZipOk);
    ZipEntryHeaders h;
    std::string problem;
    ASSERT_TRUE(ReadOneEntryZip(ReadWholeFile(dir.File(L"d.zip")), h, problem)) << problem;

    z_stream stream{};
    // Negative window bits select raw deflate without the zlib header and trailer, which is the
    // form a ZIP entry holds. The first 8 is the level, the second the memory level.
    ASSERT_EQ(deflateInit2(&stream, 8, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives room for the worst case, so a single Z_FINISH call must end the stream.
    std::string reference(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(reference.data());
    stream.avail_out = static_cast<uInt>(reference.size());
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(h.compressedSize, stream.total_out);
    deflateEnd(&stream);
    EXPECT_LT(h.compressedSize, data.size() / 3);
}

TEST(ZipArchiveWriter, WritesLargeFilesWithoutHoldingThemInMemory) {
    TempDirectory dir(L"zip");
    std::wstring data = dir.File(L"big.PRN"), archive = dir.File(L"big.zip");
    const LONGLONG size = 96ll * 1024 * 1024;
    {
        // Opened without sharing, so the inner block has to close it before the archive writer can
        // read the file.
        UniqueFile out(CreateFileW(data.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(out);
        LARGE_INTEGER end;
        end.QuadPart = size;
        // Moving the end of the file gives it 96 MB without a buffer of that size in this process,
        // which would raise the memory peak before the measurement.
        ASSERT_TRUE(SetFilePointerEx(out.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(out.get()));
    }
    // The peak of a process does not go down, so a difference between the two readings means that
    // packing reached a new high.
    PROCESS_MEMORY_COUNTERS before{}, after{};
    before.cb = after.cb = sizeof(before);
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof(before)));
    ASSERT_EQ(WriteArchive(archive, data, L"big.ps"), kZipOk);
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof(after)));
    // 16 MB leaves room for buffers and zlib's state but not for the 96 MB of data.
    EXPECT_LT(after.PeakWorkingSetSize, before.PeakWorkingSetSize + 16 * 1024 * 1024);

    // Loaded after the second reading, because the archive's data is held in memory from here on.
    std::string bytes = ReadWholeFile(archive);
    ZipEntryHeaders h;
    std::string problem;
    ASSERT_TRUE(ReadOneEntryZip(bytes, h, problem)) << problem;
    EXPECT_EQ(h.size, static_cast<uint32_t>(size));
    EXPECT_EQ(h.data.size(), static_cast<size_t>(size));
}

TEST(ZipArchiveWriter, TimesOutsideTheirRangesAreHeldAtTheLimits) {
    struct TimeCase {
        FILETIME written;
        uint32_t unixTime;
        uint16_t dosDate;
    };
    // 1975 fits a Unix time but lies before the first DOS date, so the date is held at 1 January
    // 1980, (0 << 9) | (1 << 5) | 1 = 33. 1960 also lies before the Unix epoch and gives 0. 2050
    // is held at 2145916799, the last second of 2037 in UTC; its DOS date of 0 means that the date
    // is not compared.
    const TimeCase cases[] = {
        {FileTimeOf(1975, 6, 1, 12, 0, 0), UnixTimeOf(FileTimeOf(1975, 6, 1, 12, 0, 0)),
         (0 << 9) | (1 << 5) | 1},
        {FileTimeOf(1960, 6, 1, 12, 0, 0), 0, (0 << 9) | (1 << 5) | 1},
        {FileTimeOf(2050, 1, 1, 12, 0, 0), 2145916799u, 0},
    };
    TempDirectory dir(L"zip");
    for (const TimeCase& c : cases) {
        std::wstring data = dir.File(L"t.PRN"), archive = dir.File(L"t.zip");
        ASSERT_TRUE(WriteWholeFile(data, "times"));
        ASSERT_TRUE(SetTimes(data, c.written, c.written, c.written));
        ASSERT_EQ(WriteArchive(archive, data, L"t.ps"), kZipOk);
        ZipEntryHeaders h;
        std::string problem;
        ASSERT_TRUE(ReadOneEntryZip(ReadWholeFile(archive), h, problem)) << problem;
        ExtendedTimestamp local = FindExtendedTimestamp(h.localExtra);
        for (int t = 0; t < 3; ++t) EXPECT_EQ(local.times[t], c.unixTime);
        if (c.dosDate) {
            EXPECT_EQ(h.date, c.dosDate);
        }
    }
}

TEST(ZipArchiveWriter, NamesAreUtf8WithSlashesAndCutWithoutSplittingACharacter) {
    EXPECT_EQ(ZipArchiveWriter::StoredName(L"a\\b\\c.ps"), "a/b/c.ps");
    EXPECT_EQ(ZipArchiveWriter::StoredName(L"\u00e9.ps"), "\xc3\xa9.ps");
    std::wstring longName(200, L'\u00e9');  // two bytes each
    std::string stored = ZipArchiveWriter::StoredName(longName.c_str());
    // The limit is 259 bytes. 129 characters take 258, and the next would need byte 260, so one
    // byte stays unused. Converting back below shows that the last character is whole.
    EXPECT_EQ(stored.size(), 258u);
    EXPECT_EQ(CKString::FromUtf8(stored.c_str()).GetLength(), 129);
    std::wstring ascii(300, L'x');
    EXPECT_EQ(ZipArchiveWriter::StoredName(ascii.c_str()).size(), 259u);
}

// A service that unpacks the archive naively writes where the entry name points: it stays
// relative and inside the archive's folder, even where the 259-byte cut falls.
TEST(ZipArchiveWriter, EntryNamesStayInsideTheArchive) {
    struct NameCase {
        std::wstring name;
        std::string stored;
    };
    // Drives, device prefixes and the server and share of a network path are dropped. Empty, "."
    // and ".." parts are removed, not resolved: the first row keeps Secret although two ".."
    // follow it. If nothing remains, the name is "document". Parts such as "..." or "a..b.ps" are
    // ordinary names and stay. In the last two rows, 259 bytes would end in "/.." and in "/", and
    // both endings are taken off.
    const NameCase cases[] = {
        {L"C:\\Users\\bob\\Secret\\..\\..\\x.ps", "Users/bob/Secret/x.ps"},
        {L"\\\\server\\share\\a.ps", "a.ps"},
        {L"//server/share/dir/a.ps", "dir/a.ps"},
        {L"\\\\?\\C:\\x\\a.ps", "x/a.ps"},
        {L"\\\\?\\UNC\\server\\share\\a.ps", "a.ps"},
        {L"\\\\.\\PhysicalDrive0", "PhysicalDrive0"},
        {L"\\??\\C:\\a.ps", "a.ps"},
        {L"../../../etc/passwd.ps", "etc/passwd.ps"},
        {L"/etc/passwd.ps", "etc/passwd.ps"},
        {L"a/./b//c\\\\d.ps", "a/b/c/d.ps"},
        {L"C:relative.ps", "relative.ps"},
        {L"..", "document"},
        {L"C:\\", "document"},
        {L"\\\\server\\share", "document"},
        {L"...\\a..b.ps", ".../a..b.ps"},
        // The cut leaves a ".." part or a separator at the end.
        {std::wstring(256, L'x') + L"\\..y.ps", std::string(256, 'x')},
        {std::wstring(258, L'x') + L"\\abc.ps", std::string(258, 'x')},
    };
    for (const NameCase& c : cases) EXPECT_EQ(ZipArchiveWriter::StoredName(c.name.c_str()), c.stored) << c.name;
}

// The classic fields hold sizes and offsets below 0xFFFFFFFF, which itself means "see the ZIP64
// field": from there on the archive is refused (the job then goes out unpacked). Shown with a small
// limit in place of the real one.
TEST(ZipArchiveWriter, SizesFromTheLimitOnAreRefused) {
    EXPECT_EQ(kZipSizeLimit, 0xFFFFFFFFull);
    const uint64_t limit = 4096;
    const size_t header = 30 + 4 + 17;  // the local header of "d.gz", a stored entry
    TempDirectory dir(L"zip");
    std::wstring data = dir.File(L"d.PRN"), archive = dir.File(L"d.zip");
    // Packs random data of the given size and returns the final code, while added keeps the code
    // of AddFile, so a case can tell which step refused. The .gz name makes the entry stored, so
    // its data takes exactly size bytes.
    auto write = [&](size_t size, int& added) {
        EXPECT_TRUE(WriteWholeFile(data, RandomData(size)));
        ZipArchiveWriter writer(limit);
        EXPECT_EQ(writer.Create(archive.c_str()), kZipOk);
        added = writer.AddFile(data.c_str(), L"d.gz");
        return added == kZipOk ? writer.Close() : added;
    };
    int added = 0;
    // The header takes 51 bytes, so 4044 bytes of data put the directory at 4095, and one more
    // byte puts it at 4096, where Close refuses.
    EXPECT_EQ(write(limit - 1 - header, added), kZipOk);  // the directory starts at limit - 1
    EXPECT_EQ(write(limit - header, added), kZipTooLarge);  // ... at the limit
    EXPECT_EQ(added, kZipOk);
    EXPECT_EQ(write(limit - 1, added), kZipTooLarge);  // the entry fits, the directory does not
    EXPECT_EQ(added, kZipOk);
    EXPECT_EQ(write(limit, added), kZipTooLarge);  // the entry itself is too large
    EXPECT_EQ(added, kZipTooLarge);
    // The 4094 bytes of input are below the limit, but a deflate block holding them uncompressed
    // adds 5 bytes, giving 4099: the compressed size has to be checked as well.
    ZipArchiveWriter deflated(limit);
    ASSERT_EQ(deflated.Create(archive.c_str()), kZipOk);
    ASSERT_TRUE(WriteWholeFile(data, RandomData(limit - 2)));  // random data grows when deflated
    EXPECT_EQ(deflated.AddFile(data.c_str(), L"d.ps"), kZipTooLarge);
}

TEST(ZipArchiveWriter, StoresOnlyTheNamesOfCompressedFormats) {
    struct NameCase {
        const wchar_t* name;
        bool stored;
    };
    // What counts is the whole extension after the last dot, in either case: "gz" has no dot,
    // "zipx" merely begins with a listed one, and "a.gz.ps" ends in another.
    const NameCase cases[] = {{L"a.Z", true},   {L"a.z", true},     {L"a.zip", true},      {L"A.ZIP", true},
                              {L"a.zoo", true}, {L"a.arc", true},   {L"a.lzh", true},      {L"a.arj", true},
                              {L"a.gz", true},  {L"a.tgz", true},   {L"report.ps", false}, {L"a.zipx", false},
                              {L"gz", false},   {L"a.gz.ps", false}};
    for (const NameCase& c : cases) EXPECT_EQ(ZipArchiveWriter::IsStoredName(c.name), c.stored) << c.name;
}

TEST(ZipArchiveWriter, ADataFileHeldByItsWriterIsNotPacked) {
    TempDirectory dir(L"zip");
    std::wstring data = dir.File(L"held.PRN");
    // Stays alive until the end of the test, so the data file is still held when AddFile tries to
    // read it.
    DriverFile driver(data);
    ASSERT_TRUE(driver.IsOpen());
    ASSERT_TRUE(driver.Write(std::string("still printing")));
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(dir.File(L"held.zip").c_str()), kZipOk);
    EXPECT_EQ(writer.AddFile(data.c_str(), L"held.ps"), kZipNoArchive);
}

TEST(ZipArchiveWriter, MissingDataAndUncreatableArchivesGiveNoArchive) {
    TempDirectory dir(L"zip");
    ZipArchiveWriter writer;
    EXPECT_EQ(writer.Create(dir.File(L"no such folder\\a.zip").c_str()), kZipNoArchive);
    // Called although Create failed: the writer without an archive must answer with a code.
    EXPECT_EQ(writer.AddFile(dir.File(L"a.PRN").c_str(), L"a.ps"), kZipNoArchive);
    ZipArchiveWriter second;
    ASSERT_EQ(second.Create(dir.File(L"b.zip").c_str()), kZipOk);
    EXPECT_EQ(second.AddFile(dir.File(L"missing.PRN").c_str(), L"b.ps"), kZipNoArchive);
}

TEST(ZipArchiveWriter, ReplacesAnExistingArchiveAndHoldsItUnshared) {
    TempDirectory dir(L"zip");
    std::wstring data = dir.File(L"r.PRN"), archive = dir.File(L"r.zip");
    // Much longer than the new archive. Old bytes left behind it would keep the reader from
    // finding the end record at the end of the file.
    ASSERT_TRUE(WriteWholeFile(archive, std::string(100000, 'o')));
    ASSERT_TRUE(WriteWholeFile(data, "new"));
    ZipArchiveWriter writer;
    ASSERT_EQ(writer.Create(archive.c_str()), kZipOk);
    // This open allows others every kind of sharing, so a refusal comes from the way the writer
    // holds the archive.
    HANDLE other =
        CreateFileW(archive.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "the archive is shared while written";
    // Should the open succeed after all, the handle is closed so that it does not disturb the
    // steps that follow.
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    ASSERT_EQ(writer.AddFile(data.c_str(), L"r.ps"), kZipOk);
    ASSERT_EQ(writer.Close(), kZipOk);
    ZipEntryHeaders h;
    std::string problem;
    ASSERT_TRUE(ReadOneEntryZip(ReadWholeFile(archive), h, problem)) << problem;
    EXPECT_EQ(h.data, "new");
}

}  // namespace
