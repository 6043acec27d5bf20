/*
 * Locates the built text libraries relative to the running program and analyses texts for the
 * tests. The path is derived from the executable's own place, not from the current directory. The
 * parsers walk a text once with a single index and report malformed input in their result instead
 * of failing.
 */
#include "TextLibraryFiles.h"

#include "TextResourceLoader.h"

CKString TextLibraryPath(const wchar_t* language) {
    // One element more than the size passed below, and zeroed, so even a truncated path ends in a
    // null.
    wchar_t module[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    CKString exe(module);
    CKString build = exe.Left(exe.ReverseFind(L'\\') + 1) + L"..\\out\\";
    return TextResourceLoader::LanguageDataFolder(build) + language + L"\\ktext.dll";
}

std::string PrintfConversions(const std::wstring& text) {
    std::string result;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != L'%') continue;
        ++at;
        if (at < text.size() && text[at] == L'%') continue;
        std::string token;
        while (at < text.size() && wcschr(L"-+ #0", text[at])) ++at;
        while (at < text.size() && (iswdigit(text[at]) || text[at] == L'.')) ++at;
        // Flags, width and precision are already skipped, so "%08lu" gives "[lu]" while "%.2f"
        // gives plain "f".
        while (at < text.size() && wcschr(L"*hlLwIjzt0123456789", text[at])) {
            token += static_cast<char>(text[at]);
            ++at;
        }
        if (at < text.size() && text[at] < 0x80 && iswalpha(text[at])) {
            token += static_cast<char>(text[at]);
        } else {
            // A text ending in "%" gets here too and yields "[<unfinished>]".
            token += "<unfinished>";
        }
        result += token.size() == 1 ? token : "[" + token + "]";
    }
    return result;
}

std::set<unsigned char> ReadSetNotation(const std::wstring& notation) {
    std::set<unsigned char> members;
    for (size_t at = 0; at < notation.size(); ++at) {
        wchar_t ch = notation[at];
        if (ch == L'\\') {
            if (at + 1 == notation.size()) break;
            members.insert(static_cast<unsigned char>(notation[++at]));
        } else if (ch == L'-' && at > 0 && at + 1 < notation.size()) {
            // The range's first character was already taken on its own.
            unsigned char first = static_cast<unsigned char>(notation[at - 1]);
            unsigned char last = static_cast<unsigned char>(notation[++at]);
            // For "a-c" this adds b and c. The counter is wider than a byte, so a range ending at
            // 255 still terminates.
            for (unsigned code = first + 1u; code <= last; ++code)
                members.insert(static_cast<unsigned char>(code));
            // A reversed range such as "c-a" adds just its two ends.
            if (last <= first) members.insert(last);
        } else {
            members.insert(static_cast<unsigned char>(ch));
        }
    }
    return members;
}

std::set<unsigned char> ReadLiterally(const std::wstring& text) {
    std::set<unsigned char> members;
    for (wchar_t ch : text) members.insert(static_cast<unsigned char>(ch));
    return members;
}
