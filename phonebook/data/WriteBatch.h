#pragma once
#include "PhonebookDB.h"

// Makes the changes of one user action one write of the open book: the batch begins with the
// object and is written by Commit, or when the object goes without a Commit. With an engine
// that has no batches, or a book that cannot take one, every change writes by itself and
// Commit answers 0.
class WriteBatch {
public:
    explicit WriteBatch(PhonebookDB& db, bool wanted = true);
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    // Writes the changes made since the begin; 0, or the engine's failure (shown unless the
    // caller says it reports the failure itself).
    int Commit(bool showFailure = true) { return End(true, showFailure); }
    // Drops them: the book stays as it was before the begin.
    void Discard() { End(false, false); }
    bool IsActive() const { return m_active; }

private:
    int End(bool commit, bool showFailure);

    PhonebookDB& m_db;
    bool m_active;
};
