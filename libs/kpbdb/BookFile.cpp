#include "BookFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "BookJournal.h"
#include "Crc32.h"
#include "UniqueHandle.h"
#include "kpbdb/KpbdbTypes.h"

namespace kpbdb {
namespace {

constexpr DWORD kLockTimeoutMs = 5000;
// Reads without the lock that found a writer at work before one is made under the lock.
constexpr int kUnlockedReadAttempts = 3;

int ReadAt(HANDLE file, uint64_t offset, void* buffer, uint32_t length, uint32_t& got) {
    got = 0;
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return kResultFailed;
    while (got < length) {
        DWORD n = 0;
        if (!ReadFile(file, static_cast<uint8_t*>(buffer) + got, length - got, &n, nullptr))
            return kResultFailed;
        if (n == 0) break;  // end of file
        got += n;
    }
    return kResultOk;
}

int WriteAt(HANDLE file, uint64_t offset, const void* data, uint32_t length) {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return kResultFailed;
    uint32_t done = 0;
    while (done < length) {
        DWORD n = 0;
        if (!WriteFile(file, static_cast<const uint8_t*>(data) + done, length - done, &n, nullptr) || n == 0)
            return kResultFailed;
        done += n;
    }
    return kResultOk;
}

int Truncate(HANDLE file, uint64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(size);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return kResultFailed;
    return kResultOk;
}

uint64_t AlignUp(uint64_t v) { return (v + kImageAlignment - 1) / kImageAlignment * kImageAlignment; }

uint32_t NewBookId() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    uint64_t v = uint64_t(c.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32) ^ GetTickCount64();
    return uint32_t(v ^ (v >> 32)) | 1;
}

enum class SlotBook {
    Read,     // the image and its journal are whole and sound
    NotThere, // the image never became whole: the other slot holds the book
    Damaged,  // the image is whole but its journal is damaged: the book is
};

// The slot's image with the journal after it applied.
SlotBook ReadImage(HANDLE file, uint64_t fileSize, const HeaderSlot& slot, BookImage& image, LoadedBook& book) {
    if (slot.imageOffset > fileSize || slot.imageLength > fileSize - slot.imageOffset) return SlotBook::NotThere;
    // One read for the image and whatever follows it, which can only be its journal.
    const uint64_t length = fileSize - slot.imageOffset;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    uint32_t got = 0;
    if (ReadAt(file, slot.imageOffset, bytes.data(), uint32_t(length), got) != kResultOk || got != length)
        return SlotBook::NotThere;
    if (Crc32(bytes.data(), slot.imageLength) != slot.imageCrc) return SlotBook::NotThere;
    if (!DecodeImage(bytes.data(), slot.imageLength, *slot.format, image)) return SlotBook::NotThere;
    const JournalReplay replay = ReplayJournal(bytes.data() + slot.imageLength, size_t(length - slot.imageLength),
                                               *slot.format, slot.generation, image);
    // Changes that were acknowledged lie in that journal: the older slot would drop them without
    // a word, and the next write would lose them for good.
    if (!replay.consistent) return SlotBook::Damaged;
    book.journalStart = slot.imageOffset + slot.imageLength;
    book.journalEnd = book.journalStart + replay.length;
    book.journalSequence = replay.sequence;
    return SlotBook::Read;
}

// A new book is written to "~kpb" and eight hex digits ".tmp" in the folder of the book.
constexpr wchar_t kTemporaryPrefix[] = L"~kpb";
constexpr wchar_t kTemporarySuffix[] = L".tmp";
constexpr int kTemporaryNameAttempts = 16;

// Marks the file to go with its last handle, or takes the mark back; false when the file system
// cannot.
bool SetDeleteOnClose(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// The file a new book is written to before it takes the book's name. Until Keep it goes with
// its handle, so that neither a failure nor the end of the process leaves it behind; until
// Moved it is removed when its owner ends.
class TemporaryBookFile {
public:
    TemporaryBookFile() = default;
    ~TemporaryBookFile() {
        if (m_file && !m_moved && (m_kept || !m_deleteOnClose) && !SetDeleteOnClose(m_file.get(), true))
            DeleteFileW(m_path.c_str());
    }
    TemporaryBookFile(const TemporaryBookFile&) = delete;
    TemporaryBookFile& operator=(const TemporaryBookFile&) = delete;

    // Creates a new, empty file in folder (empty, or ending in a separator). It is shared for
    // deleting, so that it can be moved while this handle holds it.
    bool Create(const std::wstring& folder) {
        static std::atomic<uint32_t> counter{0};
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            uint32_t number = NewBookId() ^ (++counter * 0x9E3779B9u);
            std::wstring path = folder + kTemporaryPrefix;
            for (int shift = 28; shift >= 0; shift -= 4) path += L"0123456789ABCDEF"[(number >> shift) & 15];
            path += kTemporarySuffix;
            m_file.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (m_file) {
                m_path = std::move(path);
                m_deleteOnClose = SetDeleteOnClose(m_file.get(), true);
                return true;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
        }
        return false;
    }
    HANDLE Handle() const { return m_file.get(); }
    const std::wstring& Path() const { return m_path; }
    // The file is whole: it must outlive its handle to be moved.
    bool Keep() {
        m_kept = true;
        return !m_deleteOnClose || SetDeleteOnClose(m_file.get(), false);
    }
    // The file carries the book's name now: the handle is closed and leaves it.
    void Moved() {
        m_moved = true;
        m_file.reset();
    }

private:
    UniqueFile m_file;
    std::wstring m_path;
    bool m_deleteOnClose = false;
    bool m_kept = false;
    bool m_moved = false;
};

bool FullPathOf(const wchar_t* path, std::wstring& full) {
    const DWORD size = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (size == 0) return false;
    full.assign(size, L'\0');
    const DWORD length = GetFullPathNameW(path, size, full.data(), nullptr);
    if (length == 0 || length >= size) return false;
    full.resize(length);
    return true;
}

}  // namespace

int BookLock::Acquire(HANDLE file, bool exclusive) {
    Release();
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    const ULONGLONG start = GetTickCount64();
    DWORD pause = 1;
    for (;;) {
        OVERLAPPED o{};
        o.Offset = DWORD(kLockOffset);
        o.OffsetHigh = DWORD(kLockOffset >> 32);
        if (LockFileEx(file, flags, 0, 1, 0, &o)) {
            m_file = file;
            return kResultOk;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            // A file system without byte-range locks: reading stays safe (every image is
            // checked by its CRC), writing without the lock would not be.
            return exclusive ? kResultFailed : kResultOk;
        }
        if (GetTickCount64() - start > kLockTimeoutMs) return kResultBusy;
        Sleep(pause);
        pause = std::min<DWORD>(pause * 2, 16);
    }
}

void BookLock::Release() {
    if (m_file == INVALID_HANDLE_VALUE) return;
    OVERLAPPED o{};
    o.Offset = DWORD(kLockOffset);
    o.OffsetHigh = DWORD(kLockOffset >> 32);
    UnlockFileEx(m_file, 0, 1, 0, &o);
    m_file = INVALID_HANDLE_VALUE;
}

uint64_t NextLoadSerial() {
    static std::atomic<uint64_t> serial{0};
    return ++serial;
}

int FileSize(HANDLE file, uint64_t& size) {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(file, &s) || s.QuadPart < 0) return kResultFailed;
    size = uint64_t(s.QuadPart);
    return kResultOk;
}

int PeekHeaders(HANDLE file, uint8_t out[2 * kHeaderSlotSize]) {
    uint8_t buffer[kHeaderSlotOffsets[1] + kHeaderSlotSize];
    uint32_t got = 0;
    std::memset(buffer, 0, sizeof buffer);
    if (int r = ReadAt(file, 0, buffer, sizeof buffer, got); r != kResultOk) return r;
    std::memcpy(out, buffer + kHeaderSlotOffsets[0], kHeaderSlotSize);
    std::memcpy(out + kHeaderSlotSize, buffer + kHeaderSlotOffsets[1], kHeaderSlotSize);
    return kResultOk;
}

int LoadBook(HANDLE file, LoadedBook& out, bool notHeld) {
    uint64_t fileSize = 0;
    if (int r = FileSize(file, fileSize); r != kResultOk) return r;
    if (fileSize < kHeaderRegionSize || fileSize > kMaxFileSize) return kResultBadBook;

    LoadedBook book;
    if (int r = PeekHeaders(file, book.headerBytes); r != kResultOk) return r;
    HeaderSlot slots[2];
    bool intact[2];
    for (int i = 0; i < 2; ++i) {
        intact[i] = DecodeHeaderSlot(book.headerBytes + i * kHeaderSlotSize, slots[i]);
        if (!intact[i]) continue;
        book.maxGeneration = std::max(book.maxGeneration, slots[i].generation);
        book.writeVersion = std::max(book.writeVersion, slots[i].writeVersion);
        // Either slot: the older one may be what a newer engine left for its own crash
        // recovery, and this engine cannot tell what it holds.
        if (slots[i].readVersion > kEngineFormatVersion) return kResultNewerBook;
    }
    // The newest slot whose image is whole wins; a slot written just before a crash may point at
    // an image that never reached the disk, and the older slot still holds the book.
    int order[2] = {0, 1};
    if (intact[0] && intact[1] && slots[1].generation > slots[0].generation) std::swap(order[0], order[1]);
    for (int i : order) {
        if (!intact[i]) continue;
        if (intact[1 - i] && slots[1 - i].format != slots[i].format) return kResultBadBook;
        auto image = std::make_shared<BookImage>();
        const SlotBook read = ReadImage(file, fileSize, slots[i], *image, book);
        if (read == SlotBook::Damaged) return kResultBadBook;
        if (read == SlotBook::NotThere && notHeld) return kResultBusy;
        if (read == SlotBook::NotThere) continue;
        book.slot = slots[i];
        book.slotIndex = i;
        book.image = std::move(image);
        book.loadSerial = NextLoadSerial();
        out = std::move(book);
        return kResultOk;
    }
    return kResultBadBook;
}

int ReadBook(HANDLE file, LoadedBook& out) {
    // Writers never write what is in force: an image goes where no slot points and a slot is
    // written after its image, journal records are appended, and a cut at the journal's end
    // takes only a record that never became whole. So a read between two looks at the file
    // that find the same header slots and the same length read a book that was whole at one
    // moment, and the CRCs tell what of it is. Anything else is read again, and at last under
    // the lock, which a crash's torn newest image also needs.
    for (int attempt = 0; attempt < kUnlockedReadAttempts; ++attempt) {
        uint64_t sizeBefore = 0, sizeAfter = 0;
        uint8_t headersAfter[2 * kHeaderSlotSize];
        LoadedBook book;
        if (FileSize(file, sizeBefore) != kResultOk) break;
        const int r = LoadBook(file, book, true);
        if (PeekHeaders(file, headersAfter) != kResultOk || FileSize(file, sizeAfter) != kResultOk) break;
        if (sizeAfter != sizeBefore || std::memcmp(headersAfter, book.headerBytes, sizeof headersAfter) != 0)
            continue;  // a writer was at work
        if (r == kResultBusy) continue;
        if (r == kResultOk) out = std::move(book);
        return r;
    }
    BookLock lock;
    if (int r = lock.Acquire(file, false); r != kResultOk) return r;
    return LoadBook(file, out);
}

int CheckWritable(const LoadedBook& book) {
    return book.writeVersion > kEngineFormatVersion ? kResultNewerBook : kResultOk;
}

int CommitBook(HANDLE file, const LoadedBook& current, BookImage next, LoadedBook& out) {
    if (int r = CheckWritable(current); r != kResultOk) return r;
    const FormatInfo& format = *current.slot.format;
    // A buffer of its own for each write: kept on a thread (thread_local), its room would be
    // freed by the runtime before the vector's destructor runs at the thread's end.
    std::vector<uint8_t> bytes;
    EncodeImage(next, format, bytes);
    if (bytes.size() > kMaxImageLength) return kResultFailed;

    // Never overwrite the image in force or its journal: until the new slot is on disk they are
    // the book.
    const uint64_t curStart = current.slot.imageOffset;
    const uint64_t curEnd = AlignUp(std::max(current.journalEnd, curStart + current.slot.imageLength));
    uint64_t offset = kHeaderRegionSize;
    if (offset + bytes.size() > curStart) offset = std::max<uint64_t>(curEnd, kHeaderRegionSize);
    if (offset + bytes.size() > kMaxFileSize) return kResultFailed;

    HeaderSlot slot = current.slot;
    slot.generation = current.maxGeneration + 1;
    slot.readVersion = slot.writeVersion = kEngineFormatVersion;
    slot.imageOffset = offset;
    slot.imageLength = uint32_t(bytes.size());
    slot.imageCrc = Crc32(bytes.data(), bytes.size());
    const int slotIndex = 1 - current.slotIndex;
    uint8_t header[kHeaderSlotSize];
    EncodeHeaderSlot(slot, header);

    // One flush is enough: should the slot reach the disk without its image, the image's CRC
    // fails and the old slot, whose image this write never touched, stays in force.
    if (WriteAt(file, offset, bytes.data(), uint32_t(bytes.size())) != kResultOk) return kResultFailed;
    if (WriteAt(file, kHeaderSlotOffsets[slotIndex], header, kHeaderSlotSize) != kResultOk ||
        !FlushFileBuffers(file)) {
        // Reported as failed, so it must not count: the slot gets back what it held.
        WriteAt(file, kHeaderSlotOffsets[slotIndex], current.headerBytes + slotIndex * kHeaderSlotSize,
                kHeaderSlotSize);
        return kResultFailed;
    }

    LoadedBook book;
    std::memcpy(book.headerBytes, current.headerBytes, sizeof book.headerBytes);
    std::memcpy(book.headerBytes + slotIndex * kHeaderSlotSize, header, kHeaderSlotSize);
    // A slot an engine before the journal wrote still points at a whole image: such an engine
    // would read it as the book and write over this one. Now that it is no longer in force it
    // names the versions too (a torn write of it leaves a slot nobody reads). Until this second
    // flush an older engine could still take the old image; the change itself is in the book.
    if (current.slot.readVersion == 0) {
        HeaderSlot older = current.slot;
        older.readVersion = older.writeVersion = kEngineFormatVersion;
        uint8_t marked[kHeaderSlotSize];
        EncodeHeaderSlot(older, marked);
        if (WriteAt(file, kHeaderSlotOffsets[current.slotIndex], marked, kHeaderSlotSize) == kResultOk &&
            FlushFileBuffers(file))
            std::memcpy(book.headerBytes + current.slotIndex * kHeaderSlotSize, marked, kHeaderSlotSize);
        else
            std::memset(book.headerBytes + current.slotIndex * kHeaderSlotSize, 0, kHeaderSlotSize);
    }

    // The old image and its journal are free now; give back the space past the new image, where
    // the new journal starts.
    uint64_t size = 0;
    const uint64_t end = offset + bytes.size();
    if (FileSize(file, size) == kResultOk && size > end) Truncate(file, end);

    book.slot = slot;
    book.slotIndex = slotIndex;
    book.maxGeneration = slot.generation;
    book.writeVersion = kEngineFormatVersion;
    book.image = std::make_shared<const BookImage>(std::move(next));
    book.loadSerial = NextLoadSerial();
    book.journalStart = book.journalEnd = end;
    out = std::move(book);
    return kResultOk;
}

int WriteChange(HANDLE file, const LoadedBook& current, BookImage next, LoadedBook& out) {
    if (int r = CheckWritable(current); r != kResultOk) return r;
    // A slot that does not name the journal's version must not get a journal: the change goes
    // into a whole image whose slot does, so that older engines refuse the book from now on.
    if (current.slot.readVersion < kEngineFormatVersion) return CommitBook(file, current, std::move(next), out);
    const FormatInfo& format = *current.slot.format;
    std::vector<uint8_t> record;
    EncodeJournalRecord(*current.image, next, format, current.slot.generation, current.journalSequence + 1,
                        record);
    // The journal is read at every open and by every process that sees it change: past its
    // limit the change goes into a whole new image, and the journal starts again empty.
    const uint64_t limit = std::max<uint64_t>(kMinJournalLimit, current.slot.imageLength);
    const uint64_t end = current.journalEnd + record.size();
    if (end - current.journalStart > limit || end > kMaxFileSize)
        return CommitBook(file, current, std::move(next), out);

    // Whatever lies past the journal's end is the start of a record that never became whole;
    // it goes first, so that nothing but this record follows the journal.
    uint64_t size = 0;
    if (FileSize(file, size) != kResultOk) return kResultFailed;
    if (size != current.journalEnd && Truncate(file, current.journalEnd) != kResultOk) return kResultFailed;
    // One flush: a record that reaches the disk only in part fails its CRC and ends the journal
    // before it, which leaves the book as it was before this change.
    if (WriteAt(file, current.journalEnd, record.data(), uint32_t(record.size())) != kResultOk ||
        !FlushFileBuffers(file)) {
        // Reported as failed, so it must not count: cut it off again.
        Truncate(file, current.journalEnd);
        return kResultFailed;
    }

    LoadedBook book;
    book.slot = current.slot;
    book.slotIndex = current.slotIndex;
    book.maxGeneration = current.maxGeneration;
    book.writeVersion = current.writeVersion;
    std::memcpy(book.headerBytes, current.headerBytes, sizeof book.headerBytes);
    book.image = std::make_shared<const BookImage>(std::move(next));
    book.loadSerial = NextLoadSerial();
    book.journalStart = current.journalStart;
    book.journalEnd = end;
    book.journalSequence = current.journalSequence + 1;
    out = std::move(book);
    return kResultOk;
}

int WriteNewBook(HANDLE file, const FormatInfo& format, BookImage image, LoadedBook& out) {
    std::vector<uint8_t> bytes = EncodeImage(image, format);
    if (bytes.size() > kMaxImageLength) return kResultFailed;
    HeaderSlot slot;
    slot.format = &format;
    slot.generation = 1;
    slot.imageOffset = kHeaderRegionSize;
    slot.imageLength = uint32_t(bytes.size());
    slot.imageCrc = Crc32(bytes.data(), bytes.size());
    slot.bookId = NewBookId();
    // Made by an engine with a journal, for one: engines before it must not write over it.
    slot.readVersion = slot.writeVersion = kEngineFormatVersion;

    std::vector<uint8_t> file0(kHeaderRegionSize, 0);
    EncodeHeaderSlot(slot, file0.data());
    file0.insert(file0.end(), bytes.begin(), bytes.end());
    if (Truncate(file, 0) != kResultOk ||
        WriteAt(file, 0, file0.data(), uint32_t(file0.size())) != kResultOk || !FlushFileBuffers(file))
        return kResultFailed;

    LoadedBook book;
    book.slot = slot;
    book.slotIndex = 0;
    book.maxGeneration = 1;
    book.writeVersion = kEngineFormatVersion;
    std::memcpy(book.headerBytes, file0.data(), kHeaderSlotSize);
    book.image = std::make_shared<const BookImage>(std::move(image));
    book.loadSerial = NextLoadSerial();
    book.journalStart = book.journalEnd = file0.size();
    out = std::move(book);
    return kResultOk;
}

int CreateBookFile(const wchar_t* path, const FormatInfo& format, BookImage image, HANDLE& file,
                   LoadedBook& out) {
    file = INVALID_HANDLE_VALUE;
    std::wstring target;
    if (!path || !FullPathOf(path, target)) return kResultCannotOpen;
    const size_t nameStart = target.find_last_of(L"\\/") + 1;
    if (nameStart == 0 || nameStart == target.size()) return kResultCannotOpen;

    // Beside the book, so that the move is a rename within one folder and one volume.
    TemporaryBookFile temporary;
    if (!temporary.Create(target.substr(0, nameStart))) return kResultCannotOpen;
    LoadedBook book;
    if (int r = WriteNewBook(temporary.Handle(), format, std::move(image), book); r != kResultOk) return r;
    if (!temporary.Keep()) return kResultFailed;
    // One step: the name gives the old book until it gives the new one. A book that another
    // process holds open, a read-only file or a folder stays as it is.
    if (!MoveFileExW(temporary.Path().c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return kResultCannotOpen;
    temporary.Moved();

    // The handle the caller keeps is opened as an open opens books, not with the sharing that
    // let the temporary file move; its header slots tell that it is this book.
    UniqueFile opened(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    uint8_t headers[2 * kHeaderSlotSize];
    if (!opened || PeekHeaders(opened.get(), headers) != kResultOk ||
        std::memcmp(headers, book.headerBytes, sizeof headers) != 0)
        return kResultCannotOpen;
    file = opened.release();
    out = std::move(book);
    return kResultOk;
}

}  // namespace kpbdb
