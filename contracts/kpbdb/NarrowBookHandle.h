#pragma once
#include <cstddef>
#include <cstdint>

// Handle area of a book opened through the narrow entry points (Pb...). The application
// allocates it zeroed and passes it to every call; the engine fills it. The application reads
// the named fields and closes the book itself: _lclose(fileHandle), then fileHandle = -1 and
// signature, engineState and extraFieldCount = 0. Every byte not named here is the engine's.
struct NarrowBookHandle {
    uint16_t signature;  // 0xBB1A while a book is open
    uint8_t versionA;    // engine: the book's version bytes, as in the wide area
    uint8_t versionB;
    uint16_t engineState;  // engine; zeroed by the application on close
    uint8_t engineArea6[2];
    uint16_t extraFieldCount;  // extra fields per record in this book; sizes the records
    uint8_t engineArea[150];   // engine
    int32_t fileHandle;        // HFILE of the open book (closed with _lclose); -1 when closed
    uint8_t engineArea164[16];
    int32_t isWideFormat;  // non-zero when the opened file is in fact a wide-format book
};

static_assert(sizeof(NarrowBookHandle) == 184);
static_assert(offsetof(NarrowBookHandle, signature) == 0);
static_assert(offsetof(NarrowBookHandle, versionA) == 2);
static_assert(offsetof(NarrowBookHandle, versionB) == 3);
static_assert(offsetof(NarrowBookHandle, engineState) == 4);
static_assert(offsetof(NarrowBookHandle, extraFieldCount) == 8);
static_assert(offsetof(NarrowBookHandle, engineArea) == 10);
static_assert(offsetof(NarrowBookHandle, fileHandle) == 160);
static_assert(offsetof(NarrowBookHandle, isWideFormat) == 180);
