#pragma once
#include <windows.h>
#include <vector>
#include "CKString.h"
#include "KutilApi.h"

// A growable array of bytes.
class KUTIL_API ByteBuffer {
public:
    ByteBuffer();
    ByteBuffer(const BYTE* data, DWORD size);
    ByteBuffer(const ByteBuffer& other);
    ByteBuffer& operator=(const ByteBuffer& other);
    ~ByteBuffer();

    void setWithLpbyte(const BYTE* data, DWORD size);  // null data or size 0 empties it
    BYTE* getLpbyte();                                 // null when empty
    const BYTE* getLpbyte() const;
    void append(const BYTE* data, DWORD size);
    void append(const ByteBuffer& other);
    DWORD getDword() const;                            // the byte count
    CKString getAsStringValue() const;                 // the bytes read as UTF-16, up to a NUL unit
    void clear();

private:
    std::vector<BYTE> m_bytes;
};
