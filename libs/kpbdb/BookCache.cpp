#include "BookCache.h"

#include <atomic>
#include <cstring>

#include "ProcessObject.h"
#include "kpbdb/KpbdbTypes.h"

namespace kpbdb {

BookCache& BookCache::Instance() { return ProcessObject<BookCache>::Instance(); }

uint64_t BookCache::NewNonce() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

std::shared_ptr<const LoadedBook> BookCache::Find(uint64_t nonce) {
    AcquireSRWLockExclusive(&m_lock);
    std::shared_ptr<const LoadedBook> found;
    for (auto& s : m_slots)
        if (s.book && s.nonce == nonce) {
            s.lastUse = ++m_clock;
            found = s.book;
            break;
        }
    ReleaseSRWLockExclusive(&m_lock);
    return found;
}

void BookCache::Store(uint64_t nonce, std::shared_ptr<const LoadedBook> book) {
    AcquireSRWLockExclusive(&m_lock);
    Slot* target = &m_slots[0];
    for (auto& s : m_slots) {
        if (s.book && s.nonce == nonce) {
            target = &s;
            break;
        }
        if (!s.book || s.lastUse < target->lastUse) target = &s;
    }
    std::shared_ptr<const LoadedBook> old = std::move(target->book);
    target->nonce = nonce;
    target->lastUse = ++m_clock;
    target->book = std::move(book);
    ReleaseSRWLockExclusive(&m_lock);
    // old is released here, outside the lock.
}

int BookCache::Current(HANDLE file, uint64_t nonce, bool lockHeld, std::shared_ptr<const LoadedBook>& out) {
    // The length first: while the header slots stay as they are, the book changes only by
    // journal records appended at its end. So when the slots are still the cached ones after the
    // length was still the cached journal's end, the book was the cached one at that moment.
    uint64_t size = 0;
    uint8_t header[2 * kHeaderSlotSize];
    if (FileSize(file, size) == kResultOk && PeekHeaders(file, header) == kResultOk) {
        auto cached = Find(nonce);
        if (cached && size == cached->journalEnd && std::memcmp(cached->headerBytes, header, sizeof header) == 0) {
            out = std::move(cached);
            return kResultOk;
        }
    }
    // Without the lock: a batch elsewhere keeps this reader on the book as it was before it.
    LoadedBook book;
    if (int r = lockHeld ? LoadBook(file, book) : ReadBook(file, book); r != kResultOk) return r;
    auto loaded = std::make_shared<const LoadedBook>(std::move(book));
    Store(nonce, loaded);
    out = std::move(loaded);
    return kResultOk;
}

}  // namespace kpbdb
