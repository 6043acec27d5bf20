#pragma once
#include <cstddef>
#include <cstdint>

// Entry record of the wide entry points: one entry (kind 1) or one group (kind 2).
// The application allocates it zeroed with its buffers sized by the open book:
//   extraFields -> array of extraFieldCount pointers, each to 60 wchar_t (59 characters + NUL)
//   members     -> capacity unsigned 16-bit ids (a group's member ids, memberCount of them used)
struct WidePBE {
    int16_t id;            // engine-assigned; passed to the entry points as unsigned 16-bit
    uint16_t memberCount;  // groups: number of ids at the start of members
    uint8_t reserved4[2];  // not touched by the application
    uint8_t kind;          // 1 = entry, 2 = group
    uint8_t reserved7;
    wchar_t name[32];       // at most 31 characters, NUL-terminated
    wchar_t faxNumber[47];  // at most 46 characters, NUL-terminated; empty for a group
    uint8_t padding166[2];
    wchar_t** extraFields;
    uint16_t* members;
};

constexpr int kWideExtraFieldUnits = 60;  // wchar_t per extra-field buffer

static_assert(sizeof(wchar_t) == 2);
static_assert(sizeof(WidePBE) == 184);
static_assert(offsetof(WidePBE, id) == 0);
static_assert(offsetof(WidePBE, memberCount) == 2);
static_assert(offsetof(WidePBE, kind) == 6);
static_assert(offsetof(WidePBE, name) == 8);
static_assert(offsetof(WidePBE, faxNumber) == 72);
static_assert(offsetof(WidePBE, extraFields) == 168);
static_assert(offsetof(WidePBE, members) == 176);
