#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

// Handle area of a book opened through the wide entry points (WPb...). The application
// allocates it zeroed and passes it to every call; the engine fills it. The application reads
// the named fields and closes the book itself: CloseHandle(fileHandle), then fileHandle = -1
// and signature, engineState and extraFieldCount = 0. Every byte not named here is the engine's.
struct WideBookHandle {
    uint16_t signature;  // 0x5347 while a book is open
    uint8_t versionA;    // 2 and 2: a version 2.2 (".kpb2") book
    uint8_t versionB;
    uint16_t engineState;      // engine; zeroed by the application on close and before create
    uint16_t engineField6;     // engine; zeroed by the application before create
    uint16_t extraFieldCount;  // extra fields per record in this book; sizes the records
    uint8_t engineArea[302];   // engine
    HANDLE fileHandle;         // the open book; INVALID_HANDLE_VALUE when closed
    uint16_t engineField320;   // engine; zeroed by the application before create
    uint8_t engineArea322[6];
    uint64_t engineField328;  // engine; zeroed by the application before create
    uint16_t engineField336;  // engine; zeroed by the application before create
    uint8_t engineArea338[2];
    int32_t isWideFormat;  // non-zero when the opened file is a wide-format book
};

static_assert(sizeof(WideBookHandle) == 344);
static_assert(offsetof(WideBookHandle, signature) == 0);
static_assert(offsetof(WideBookHandle, versionA) == 2);
static_assert(offsetof(WideBookHandle, versionB) == 3);
static_assert(offsetof(WideBookHandle, engineState) == 4);
static_assert(offsetof(WideBookHandle, engineField6) == 6);
static_assert(offsetof(WideBookHandle, extraFieldCount) == 8);
static_assert(offsetof(WideBookHandle, engineArea) == 10);
static_assert(offsetof(WideBookHandle, fileHandle) == 312);
static_assert(offsetof(WideBookHandle, engineField320) == 320);
static_assert(offsetof(WideBookHandle, engineField328) == 328);
static_assert(offsetof(WideBookHandle, engineField336) == 336);
static_assert(offsetof(WideBookHandle, isWideFormat) == 340);
