/*
 * Keeps a secret text in one heap block that is zeroed before each release. Every change goes
 * through Append, which lets Reserve make room, or through Clear. Moves hand the block over
 * without copying it, so no second copy of the text arises.
 */
#include "SecretText.h"

#include <cwchar>
#include <new>

namespace {

void Release(wchar_t* data, size_t capacity) {
    if (!data) return;
    // Covers the whole capacity, and SecureZeroMemory is not optimized away although the block is
    // freed next.
    SecureZeroMemory(data, capacity * sizeof(wchar_t));
    delete[] data;
}

}  // namespace

SecretText::SecretText(const wchar_t* text, size_t length) { Append(text, length); }

SecretText::SecretText(const SecretText& other) { Append(other.Data(), other.Length()); }

SecretText::SecretText(SecretText&& other) noexcept
    : m_data(other.m_data), m_length(other.m_length), m_capacity(other.m_capacity) {
    other.m_data = nullptr;
    other.m_length = 0;
    other.m_capacity = 0;
}

SecretText& SecretText::operator=(const SecretText& other) {
    // Without this test, Clear would wipe the source before it is copied.
    if (this != &other) {
        Clear();
        Append(other.Data(), other.Length());
    }
    return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        Clear();
        m_data = other.m_data;
        m_length = other.m_length;
        m_capacity = other.m_capacity;
        other.m_data = nullptr;
        other.m_length = 0;
        other.m_capacity = 0;
    }
    return *this;
}

SecretText::~SecretText() { Clear(); }

void SecretText::Clear() {
    Release(m_data, m_capacity);
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
}

void SecretText::Reserve(size_t units) {
    if (units <= m_capacity) return;
    // Doubling keeps repeated appends cheap: from 10 units, a need of 12 gives 20 and a need of 50
    // gives 50.
    size_t capacity = m_capacity * 2 > units ? m_capacity * 2 : units;
    wchar_t* grown = new wchar_t[capacity];
    if (m_length) wmemcpy(grown, m_data, m_length);
    grown[m_length] = L'\0';
    // The old block holds the text too: it is wiped before it goes back.
    Release(m_data, m_capacity);
    m_data = grown;
    m_capacity = capacity;
}

void SecretText::Append(const wchar_t* text, size_t length) {
    if (!text || length == 0) return;
    // A part of this very text stays valid across the move to a larger block.
    bool own = m_data && text >= m_data && text < m_data + m_capacity;
    // Reserve may wipe and free the block text points into, so its position is kept as an offset.
    // Appending the last two units of "abc" to itself keeps offset 1 and gives "abcbc".
    size_t offset = own ? static_cast<size_t>(text - m_data) : 0;
    Reserve(m_length + length + 1);
    if (own) text = m_data + offset;
    wmemcpy(m_data + m_length, text, length);
    m_length += length;
    m_data[m_length] = L'\0';
}

void SecretText::Append(const wchar_t* text) {
    if (text) Append(text, wcslen(text));
}
