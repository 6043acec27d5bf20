/*
 * Holds a growable run of bytes in a vector, copied in from raw pointers or other buffers, and can
 * read it back as UTF-16 text.
 */
#include "ByteBuffer.h"

ByteBuffer::ByteBuffer() = default;
ByteBuffer::ByteBuffer(const BYTE* data, DWORD size) { setWithLpbyte(data, size); }
ByteBuffer::ByteBuffer(const ByteBuffer& other) = default;
ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) = default;
ByteBuffer::~ByteBuffer() = default;

// A null pointer or a zero size empties the buffer. The data must not lie inside this buffer,
// since the vector is overwritten while it is read.
void ByteBuffer::setWithLpbyte(const BYTE* data, DWORD size) {
    if (data && size)
        m_bytes.assign(data, data + size);
    else
        m_bytes.clear();
}

// The pointer is null for an empty buffer and becomes invalid once the buffer grows or is
// refilled.
BYTE* ByteBuffer::getLpbyte() { return m_bytes.empty() ? nullptr : m_bytes.data(); }
const BYTE* ByteBuffer::getLpbyte() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }

void ByteBuffer::append(const BYTE* data, DWORD size) {
    if (data && size) m_bytes.insert(m_bytes.end(), data, data + size);
}

void ByteBuffer::append(const ByteBuffer& other) {
    std::vector<BYTE> copy = other.m_bytes;  // other may be this buffer
    m_bytes.insert(m_bytes.end(), copy.begin(), copy.end());
}

DWORD ByteBuffer::getDword() const { return static_cast<DWORD>(m_bytes.size()); }

// Reads little-endian byte pairs up to the first zero unit: 41 00 42 00 gives "AB". An odd last
// byte is ignored.
CKString ByteBuffer::getAsStringValue() const {
    size_t units = m_bytes.size() / 2;
    std::wstring text;
    text.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        wchar_t ch = static_cast<wchar_t>(m_bytes[2 * i] | (m_bytes[2 * i + 1] << 8));
        if (ch == L'\0') break;
        text += ch;
    }
    return CKString(text);
}

void ByteBuffer::clear() { m_bytes.clear(); }
