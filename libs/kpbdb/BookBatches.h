#pragma once
#include <windows.h>
#include <cstdint>
#include <memory>

#include "BookFile.h"

namespace kpbdb {

template <class> class ProcessObject;

// The open batches of this process, one per open book (by the nonce of its open). A batch holds
// the book's exclusive lock from its begin to its end and changes a copy of the book in memory;
// its end writes that copy in one commit, so a batch of many changes costs one write and one
// flush, and a crash before that write leaves the book as it was before the batch.
class BookBatches {
public:
    struct Batch {
        HANDLE file = INVALID_HANDLE_VALUE;
        int depth = 1;         // begins not yet ended; the outermost end writes
        bool discard = false;  // some end asked to drop the changes
        uint64_t startEdits = 0;
        std::shared_ptr<const LoadedBook> base;  // the book as it was on disk at the begin
        std::shared_ptr<BookImage> work;         // the changed copy
        std::shared_ptr<const LoadedBook> view;  // base's header with work as its image, for reads
        BookLock lock;
    };

    static BookBatches& Instance();

    // The batch of the open book, or null. Used by the thread that drives that open.
    std::shared_ptr<Batch> Find(uint64_t nonce);
    // Starts one: takes the exclusive lock and reads the book as it is now. The caller has
    // checked that there is none for the nonce.
    int Begin(HANDLE file, uint64_t nonce);
    // Takes the batch out of the table (it ends when the last reference goes).
    std::shared_ptr<Batch> Take(uint64_t nonce);
    // Forgets the batch of an open that the application closed without ending it: its file
    // handle, and with it the lock, is gone already.
    void Abandon(uint64_t nonce);

private:
    template <class> friend class ProcessObject;
    BookBatches() = default;
    static constexpr int kMaxBatches = 16;
    SRWLOCK m_lock = SRWLOCK_INIT;
    struct Slot {
        uint64_t nonce = 0;
        std::shared_ptr<Batch> batch;
    };
    Slot m_slots[kMaxBatches];
};

}  // namespace kpbdb
