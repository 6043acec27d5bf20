#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

#include "CKString.h"

// A text that must not outlive its use: the user's bearer token, from the moment it is decrypted
// to the header line that carries it. Its storage is wiped before it goes back to the heap,
// whenever the text is released, replaced or moved to a larger block, and it is never turned into
// an ordinary string.
class SecretText {
public:
    SecretText() = default;
    SecretText(const wchar_t* text, size_t length);
    SecretText(const SecretText& other);
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(const SecretText& other);
    SecretText& operator=(SecretText&& other) noexcept;
    ~SecretText();

    void Append(const wchar_t* text, size_t length);
    void Append(const wchar_t* text);  // up to its terminating NUL
    void Append(const SecretText& text) { Append(text.Data(), text.Length()); }
    // Wipes the text and gives its storage back.
    void Clear();

    // The text, terminated by a NUL ("" when empty); valid until the next change.
    const wchar_t* Data() const { return m_data ? m_data : L""; }
    size_t Length() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }
    wchar_t At(size_t index) const { return index < m_length ? m_data[index] : L'\0'; }

private:
    void Reserve(size_t units);

    wchar_t* m_data = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;  // units, the terminating NUL included
};

// Zeroes the whole storage of an ordinary string (its capacity, not only its length) and empties
// it, for strings that held a secret on their way into or out of a SecretText.
inline void WipeStorage(std::string& text) {
    if (text.capacity() > 0) SecureZeroMemory(text.data(), text.capacity());
    text.clear();
}
inline void WipeStorage(std::wstring& text) {
    if (text.capacity() > 0) SecureZeroMemory(text.data(), text.capacity() * sizeof(wchar_t));
    text.clear();
}
inline void WipeStorage(CKString& text) {
    const std::wstring& storage = text.Std();
    if (storage.capacity() > 0)
        SecureZeroMemory(const_cast<wchar_t*>(storage.data()), storage.capacity() * sizeof(wchar_t));
    text.Empty();
}
