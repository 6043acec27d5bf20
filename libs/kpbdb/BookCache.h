#pragma once
#include <windows.h>
#include <cstdint>
#include <memory>

#include "BookFile.h"

namespace kpbdb {

template <class> class ProcessObject;

// The last few books this process read, each under the nonce of the open that read it.
// Every call checks a cached book against the header slots on disk before it trusts it, so the
// cache never answers with what another process has changed since; it only saves re-reading and
// re-checking a whole book on each call. Bounded: a few books, replaced least recently used.
// Nothing in it belongs to an open book, so closing a book (which the application does by
// itself) leaves nothing behind that could leak or dangle.
class BookCache {
public:
    static BookCache& Instance();

    std::shared_ptr<const LoadedBook> Find(uint64_t nonce);
    void Store(uint64_t nonce, std::shared_ptr<const LoadedBook> book);
    static uint64_t NewNonce();

    // The current content of the book: the cached load when both header slots are unchanged
    // since, else a fresh load (without waiting for any lock unless the caller holds one).
    int Current(HANDLE file, uint64_t nonce, bool lockHeld, std::shared_ptr<const LoadedBook>& out);

private:
    template <class> friend class ProcessObject;
    BookCache() = default;
    static constexpr int kSlots = 3;
    struct Slot {
        uint64_t nonce = 0;
        uint64_t lastUse = 0;
        std::shared_ptr<const LoadedBook> book;
    };
    SRWLOCK m_lock = SRWLOCK_INIT;
    Slot m_slots[kSlots];
    uint64_t m_clock = 0;
};

}  // namespace kpbdb
