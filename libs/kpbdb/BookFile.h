#pragma once
#include <windows.h>
#include <cstdint>
#include <memory>

#include "BookFormat.h"
#include "BookImage.h"

namespace kpbdb {

// A book as read from its file: the header slot in force and the decoded image.
struct LoadedBook {
    HeaderSlot slot;
    int slotIndex = 0;
    uint64_t maxGeneration = 0;  // highest generation of any intact slot, in force or not
    uint16_t writeVersion = 0;   // highest write version of any intact slot
    // The raw bytes of both header slots as a peek returns them; equal bytes, same book.
    uint8_t headerBytes[2 * kHeaderSlotSize] = {};
    std::shared_ptr<const BookImage> image;  // the image in force with its journal applied
    uint64_t loadSerial = 0;  // process-unique: tells one load from another
    // The journal follows the image in force. Its end is where the next journal record goes, and
    // the file's length when nothing follows it: a longer file holds the start of a record that
    // never became whole, which the next writer cuts off.
    uint64_t journalStart = 0;
    uint64_t journalEnd = 0;
    uint32_t journalSequence = 0;  // of the last whole journal record; 0 when the journal is empty
};

// The byte-range lock that serializes writers (readers take it only when reading without it
// kept finding a writer at work, or a torn newest image).
// Waits a few seconds at most, so a hung process cannot hang this one.
class BookLock {
public:
    BookLock() = default;
    ~BookLock() { Release(); }
    BookLock(const BookLock&) = delete;
    BookLock& operator=(const BookLock&) = delete;

    int Acquire(HANDLE file, bool exclusive);  // kResultOk, kResultBusy or kResultFailed
    void Release();
    // Lets go without unlocking: the file handle was closed, which took the lock with it.
    void Forget() { m_file = INVALID_HANDLE_VALUE; }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

uint64_t NextLoadSerial();

// Reads both header slots without a lock (a torn slot simply compares unequal).
int PeekHeaders(HANDLE file, uint8_t out[2 * kHeaderSlotSize]);
int FileSize(HANDLE file, uint64_t& size);
// Reads and checks the whole book. kResultNewerBook when an intact slot needs a newer engine to
// read it. With the lock held, a newest slot whose image is not whole (a crash before its write
// completed) gives way to the other slot; without it (notHeld) the call answers kResultBusy
// instead, since a writer may be at work.
int LoadBook(HANDLE file, LoadedBook& out, bool notHeld = false);
// Reads the book without waiting for any lock, so that a batch, which holds the book's lock for
// its whole length, keeps no reader waiting: see FORMAT.md, "Locking and sharing".
int ReadBook(HANDLE file, LoadedBook& out);
// kResultNewerBook when the book needs a newer engine to write it, else kResultOk.
int CheckWritable(const LoadedBook& book);
// Writes next, made from a copy of current's image, as the new content of the book: one journal
// record and one flush, or, when the journal has grown to its limit, a whole image (CommitBook).
// The caller holds the exclusive lock.
int WriteChange(HANDLE file, const LoadedBook& current, BookImage next, LoadedBook& out);
// Writes next as the new content of the book: image into space the book in force (its image and
// journal) does not use, then the other header slot, then one flush. The caller holds the
// exclusive lock.
int CommitBook(HANDLE file, const LoadedBook& current, BookImage next, LoadedBook& out);
// Replaces the file's content with a new book. The caller holds the exclusive lock.
int WriteNewBook(HANDLE file, const FormatInfo& format, BookImage image, LoadedBook& out);
// Makes a new book at path without ever touching a file that is already there: the book is
// written to a temporary file beside it, flushed, and moved over the path in one write-through
// step, so a crash or a full disk leaves the old book or the new one, and no temporary file on
// any returned failure. On success file is the book at path, opened for reading and writing with
// read and write sharing, as an open gives it.
int CreateBookFile(const wchar_t* path, const FormatInfo& format, BookImage image, HANDLE& file,
                   LoadedBook& out);

}  // namespace kpbdb
