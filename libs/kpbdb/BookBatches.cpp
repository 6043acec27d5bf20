/*
 * Keeps the process's open batches in a fixed table behind one lock. Begin locks the file, loads
 * the book and stores a changeable copy under the nonce; Find shares that batch, and Take or
 * Abandon empties its slot.
 */
#include "BookBatches.h"

#include "BookCache.h"
#include "ProcessObject.h"
#include "kpbdb/KpbdbTypes.h"

namespace kpbdb {

BookBatches& BookBatches::Instance() { return ProcessObject<BookBatches>::Instance(); }

std::shared_ptr<BookBatches::Batch> BookBatches::Find(uint64_t nonce) {
    std::shared_ptr<Batch> found;
    AcquireSRWLockShared(&m_lock);
    for (const auto& s : m_slots)
        if (s.batch && s.nonce == nonce) {
            found = s.batch;
            break;
        }
    ReleaseSRWLockShared(&m_lock);
    return found;
}

int BookBatches::Begin(HANDLE file, uint64_t nonce) {
    auto batch = std::make_shared<Batch>();
    batch->file = file;
    if (int r = batch->lock.Acquire(file, true); r != kResultOk) return r;
    std::shared_ptr<const LoadedBook> current;
    if (int r = BookCache::Instance().Current(file, nonce, true, current); r != kResultOk) return r;
    if (int r = CheckWritable(*current); r != kResultOk) return r;
    batch->base = current;
    batch->work = std::make_shared<BookImage>(*current->image);
    batch->startEdits = batch->work->edits;
    // The view shares work instead of copying it, so reads through it see changes made there at
    // once.
    auto view = std::make_shared<LoadedBook>(*current);
    view->image = batch->work;
    view->loadSerial = NextLoadSerial();
    batch->view = std::move(view);

    // Taken only now: waiting for the file lock can last about five seconds and would stall
    // lookups for other books.
    AcquireSRWLockExclusive(&m_lock);
    Slot* free = nullptr;
    for (auto& s : m_slots)
        if (!s.batch) {
            free = &s;
            break;
        }
    if (free) {
        free->nonce = nonce;
        free->batch = std::move(batch);
    }
    ReleaseSRWLockExclusive(&m_lock);
    // With all 16 slots in use, the new batch is not stored.
    return free ? kResultOk : kResultBusy;
}

std::shared_ptr<BookBatches::Batch> BookBatches::Take(uint64_t nonce) {
    std::shared_ptr<Batch> taken;
    AcquireSRWLockExclusive(&m_lock);
    for (auto& s : m_slots)
        if (s.batch && s.nonce == nonce) {
            taken = std::move(s.batch);
            s.nonce = 0;
            break;
        }
    ReleaseSRWLockExclusive(&m_lock);
    return taken;
}

void BookBatches::Abandon(uint64_t nonce) {
    std::shared_ptr<Batch> taken = Take(nonce);
    // Unlocking through the closed handle could hit another file that has since received the same
    // handle value.
    if (taken) taken->lock.Forget();
}

}  // namespace kpbdb
