/*
 * Holds one batch for an object's lifetime; the first End closes it, later ones return 0.
 */
#include "WriteBatch.h"

WriteBatch::WriteBatch(PhonebookDB& db, bool wanted) : m_db(db), m_active(wanted && db.BeginBatch()) {}

WriteBatch::~WriteBatch() { Commit(); }

int WriteBatch::End(bool commit, bool showFailure) {
    if (!m_active) return 0;
    m_active = false;
    return m_db.EndBatch(commit, showFailure);
}
