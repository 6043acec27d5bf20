/*
 * Builds and compares paths in fixed arrays without allocating. Copying and suffix replacement
 * both go through FixedPathAppend, which does the cutting and terminating.
 */
#include "FixedPath.h"

#include <cwchar>

void FixedPathCopy(FixedPath& path, const wchar_t* text) {
    // Emptied first, so a null text leaves an empty path.
    path[0] = L'\0';
    FixedPathAppend(path, text);
}

void FixedPathAppend(FixedPath& path, const wchar_t* text, size_t count) {
    // At most 259, which keeps one unit for the terminator.
    size_t length = wcsnlen(path, kPathUnits - 1);
    for (size_t i = 0; text && i < count && text[i] != L'\0' && length < kPathUnits - 1; ++i)
        path[length++] = text[i];
    path[length] = L'\0';
}

bool FixedPathEndsWith(const wchar_t* path, const wchar_t* suffix) {
    size_t length = wcsnlen(path, kPathUnits);
    size_t suffixLength = wcslen(suffix);
    if (length < suffixLength) return false;
    return CompareStringOrdinal(path + length - suffixLength, static_cast<int>(suffixLength), suffix,
                                static_cast<int>(suffixLength), TRUE) == CSTR_EQUAL;
}

void FixedPathWithSuffix(const wchar_t* path, const wchar_t* suffix, FixedPath& out) {
    FixedPathCopy(out, path);
    size_t length = wcsnlen(out, kPathUnits);
    // "A1.TKT" is cut to "A1"; a path shorter than four units is dropped whole, leaving just the
    // suffix.
    out[length >= 4 ? length - 4 : 0] = L'\0';
    FixedPathAppend(out, suffix);
}

void DataFilePathOf(const wchar_t* ticketPath, FixedPath& dataPath) {
    FixedPathWithSuffix(ticketPath, L".PRN", dataPath);
}
