#pragma once
#include <cstddef>
#include <cstdint>

// Search criteria handed to FindFirstOrNext2: the address of the first element of an array of
// pointers to blocks; each block's first member is the address of one token. The array ends
// with a block whose token is null; an empty search is that terminator alone.
// The block has the layout of the application's counted reference block.
// Tokens are lower case and end with '*': wchar_t[32] for the wide set, char[32] for the narrow one.
struct SearchTokenBlock {
    const void* token;
    int32_t referenceCount;  // the application's; the engine never touches it
    uint8_t ownsObject;      // the application's
    uint8_t padding[3];
};

using SearchCriteria = SearchTokenBlock* const*;

constexpr int kSearchTokenUnits = 32;  // wchar_t (wide) or bytes (narrow) per token buffer

static_assert(sizeof(SearchTokenBlock) == 16);
static_assert(offsetof(SearchTokenBlock, token) == 0);
static_assert(offsetof(SearchTokenBlock, referenceCount) == 8);
static_assert(offsetof(SearchTokenBlock, ownsObject) == 12);
