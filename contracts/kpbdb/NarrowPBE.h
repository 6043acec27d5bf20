#pragma once
#include <cstddef>
#include <cstdint>

// Entry record of the narrow (ANSI) entry points: one entry (kind 1) or one group (kind 2).
// The application allocates it zeroed with its buffers sized by the open book:
//   extraFields -> array of extraFieldCount pointers, each to 60 bytes (59 bytes + NUL)
//   members     -> capacity unsigned 16-bit ids (a group's member ids, memberCount of them used)
struct NarrowPBE {
    int16_t id;            // engine-assigned; passed to the entry points as unsigned 16-bit
    uint16_t memberCount;  // groups: number of ids at the start of members
    uint8_t reserved4[2];  // not touched by the application
    uint8_t kind;          // 1 = entry, 2 = group
    uint8_t reserved7;
    char name[32];       // at most 31 bytes, NUL-terminated
    char faxNumber[47];  // at most 46 bytes, NUL-terminated; empty for a group
    uint8_t padding87;
    char** extraFields;
    uint16_t* members;
};

constexpr int kNarrowExtraFieldBytes = 60;  // bytes per extra-field buffer

static_assert(sizeof(NarrowPBE) == 104);
static_assert(offsetof(NarrowPBE, id) == 0);
static_assert(offsetof(NarrowPBE, memberCount) == 2);
static_assert(offsetof(NarrowPBE, kind) == 6);
static_assert(offsetof(NarrowPBE, name) == 8);
static_assert(offsetof(NarrowPBE, faxNumber) == 40);
static_assert(offsetof(NarrowPBE, extraFields) == 88);
static_assert(offsetof(NarrowPBE, members) == 96);
