/*
 * Holds entry references in one contiguous vector, so copying a list copies references and shares
 * the entries themselves.
 */
#pragma once
#include <cstddef>
#include <vector>

#include "EntryRef.h"

// A growable array of entry references, in load order. Clearing releases every reference.
class EntryList {
public:
    void Reserve(size_t count) { m_refs.reserve(count); }
    void Clear() { m_refs.clear(); }
    void Append(EntryRef ref) { m_refs.push_back(std::move(ref)); }
    size_t Count() const { return m_refs.size(); }
    bool IsEmpty() const { return m_refs.empty(); }
    // Neither index operator checks its argument: it must be below Count(), so an empty list has
    // no valid index.
    const EntryRef& operator[](size_t index) const { return m_refs[index]; }
    EntryRef& operator[](size_t index) { return m_refs[index]; }
    auto begin() const { return m_refs.begin(); }
    auto end() const { return m_refs.end(); }

private:
    std::vector<EntryRef> m_refs;
};
