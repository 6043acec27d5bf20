/*
 * Converts between a phone book and its tab-separated text, in both directions. Going in,
 * CreateBook has ParseListing split each line, convert the fields to the book's units and add the
 * records to a BookImage, which then goes to disk. Going out, DumpBook loads a book under a shared
 * lock and FormatListing writes its records as lines. The two directions must agree on escapes,
 * field order and entries coming before groups, so a change on one side needs its match on the
 * other.
 */
#include "Listing.h"

#include <windows.h>

#include <cstdio>

#include "BookFile.h"
#include "UniqueHandle.h"
#include "kpbdb/KpbdbTypes.h"

namespace kpbtool {
namespace {

using kpbdb::Record;
using kpbdb::Text;

// The first call measures, the second fills a string of that size. The early return is needed
// because the system treats a length of zero as an error.
std::wstring FromUtf8(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), w.data(), n);
    return w;
}

std::string ToUtf8(const std::wstring& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), int(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// Splits and unescapes in one pass, so a tab written as backslash and t lands inside a field and
// does not separate two. The result starts with one empty field, so f[0] exists even for an empty
// line.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            char e = line[++i];
            // A character other than t or n after a backslash stands for itself, which covers the
            // doubled backslash. A lone backslash at the end of the line misses this branch and is
            // kept.
            fields.back().push_back(e == 't' ? '\t' : e == 'n' ? '\n' : e);
        } else {
            fields.back().push_back(c);
        }
    }
    return fields;
}

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out.push_back(c);
    }
    return out;
}

// A field of the listing in the book's units; false when it is too long or, for an ANSI book,
// holds a character the code page cannot write.
bool ToText(const std::string& utf8, int limit, bool wide, Text& out) {
    out = Text{};
    std::wstring w = FromUtf8(utf8);
    if (wide) {
        // The limit counts UTF-16 units, so a character outside the basic plane uses two.
        if (int(w.size()) > limit) return false;
        for (wchar_t c : w) out.units[out.length++] = uint16_t(c);
        return true;
    }
    if (w.empty()) return true;
    BOOL lossy = FALSE;
    char bytes[256];
    // For an ANSI book the limit counts bytes in the system's code page, not characters. A text
    // that needs more than 256 bytes makes the call return 0 and is refused below.
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), bytes, sizeof bytes, nullptr, &lossy);
    if (n <= 0 || lossy || n > limit) return false;
    for (int i = 0; i < n; ++i) out.units[out.length++] = uint8_t(bytes[i]);
    return true;
}

// ANSI units are narrowed to bytes and decoded together, since a double-byte character spans two
// units. The length must not exceed kMaxExtraLength, the size of both local arrays. A failed
// conversion gives an empty text.
std::string FromText(const Text& t, bool wide) {
    std::wstring w;
    if (wide) {
        for (int i = 0; i < t.length; ++i) w.push_back(wchar_t(t.units[i]));
    } else if (t.length) {
        char bytes[kpbdb::kMaxExtraLength];
        for (int i = 0; i < t.length; ++i) bytes[i] = char(t.units[i]);
        wchar_t wide16[kpbdb::kMaxExtraLength];
        int n = MultiByteToWideChar(CP_ACP, 0, bytes, t.length, wide16, kpbdb::kMaxExtraLength);
        w.assign(wide16, n > 0 ? n : 0);
    }
    return Escape(ToUtf8(w));
}

std::wstring LineError(int line, const wchar_t* what) {
    return L"line " + std::to_wstring(line) + L": " + what;
}

}  // namespace

// Stops at the first bad line; image then still holds the records added before it, so a caller
// must drop it on false. The returns use the comma operator: they set error, then yield false.
bool ParseListing(const std::string& utf8, const kpbdb::FormatInfo& format, kpbdb::BookImage& image,
                  std::wstring& error) {
    image = kpbdb::BookImage{};
    size_t pos = 0;
    int lineNumber = 0;
    while (pos < utf8.size()) {
        size_t end = utf8.find('\n', pos);
        if (end == std::string::npos) end = utf8.size();
        std::string line = utf8.substr(pos, end - pos);
        pos = end + 1;
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in the file.
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (line.empty() || line[0] == '#') continue;

        std::vector<std::string> f = SplitTabs(line);
        Record r;
        if (f[0] == "E") {
            // With five extra fields, 3 to 8 parts pass: the E, the name and the fax number, then
            // up to five extras.
            if (f.size() < 3 || f.size() > 3 + size_t(kpbdb::kExtraFieldCount))
                return error = LineError(lineNumber,
                                         L"an entry has a name, a fax number and up to five extra fields"),
                       false;
            r.kind = kpbdb::kKindEntry;
            for (size_t i = 1; i < f.size(); ++i) {
                const int field = int(i) - 1;
                if (!ToText(f[i], kpbdb::MaxFieldLength(field), format.wide, r.fields[field]))
                    return error = LineError(lineNumber,
                                             L"a field is too long or cannot be written in this format"),
                           false;
            }
        } else if (f[0] == "G") {
            // The letter and the name make two parts and each member adds two, so the count must
            // be even: G, Staff, Ann, 100 passes with 4, while a missing fax number leaves 3.
            if (f.size() < 2 || f.size() % 2 != 0)
                return error = LineError(lineNumber,
                                         L"a group has a name and pairs of member name and fax number"),
                       false;
            r.kind = kpbdb::kKindGroup;
            if (!ToText(f[1], kpbdb::kMaxNameLength, format.wide, r.fields[kpbdb::kFieldName]))
                return error = LineError(lineNumber, L"the group name is too long or cannot be written"),
                       false;
            for (size_t i = 2; i + 1 < f.size(); i += 2) {
                Text name, fax;
                if (!ToText(f[i], kpbdb::kMaxNameLength, format.wide, name) ||
                    !ToText(f[i + 1], kpbdb::kMaxFaxLength, format.wide, fax) || fax.Empty())
                    return error = LineError(lineNumber, L"a member is not a valid name and fax number"),
                           false;
                // The search covers the records added so far, which is why members must stand
                // above their group.
                const Record* member = image.FindByNameAndNumber(name, fax);
                if (!member)
                    return error = LineError(lineNumber, L"a member is not an entry listed above"), false;
                r.members.push_back(member->id);
            }
        } else {
            return error = LineError(lineNumber, L"a line starts with E (entry) or G (group)"), false;
        }
        if (r.Name().Empty()) return error = LineError(lineNumber, L"the name is empty"), false;
        int result = image.Add(r, format.capacity);
        if (result == kpbdb::kResultBookFull)
            return error = LineError(lineNumber, L"the book is full"), false;
        if (result == kpbdb::kResultExists)
            return error = LineError(lineNumber, L"the record exists already"), false;
        if (result != kpbdb::kResultOk)
            return error = LineError(lineNumber, L"the record is not valid"), false;
    }
    return true;
}

std::string FormatListing(const kpbdb::BookImage& image, const kpbdb::FormatInfo& format) {
    std::string out;
    auto field = [&](const Text& t) {
        out += '\t';
        out += FromText(t, format.wide);
    };
    // Entries go out in the first pass and groups in the second, because ParseListing looks for
    // members among the lines above.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& rp : image.records) {
            const Record& r = *rp;
            if ((pass == 0) != (r.kind == kpbdb::kKindEntry)) continue;
            if (r.kind == kpbdb::kKindEntry) {
                out += 'E';
                // Trailing empty extras are dropped, but an empty one before a filled one keeps
                // its place: with just extra 1 filled, last stops there and the line has name,
                // fax, an empty part and extra 1.
                int last = kpbdb::kFieldCount - 1;
                while (last > kpbdb::kFieldFax && r.fields[last].Empty()) --last;
                for (int i = kpbdb::kFieldName; i <= last; ++i) field(r.fields[i]);
            } else {
                out += 'G';
                field(r.Name());
                for (uint16_t m : r.members) {
                    // A member id without a record in the image is left out of the line.
                    if (const Record* e = image.FindById(m)) {
                        field(e->Name());
                        field(e->Fax());
                    }
                }
            }
            out += '\n';
        }
    }
    return out;
}

bool CreateBook(const wchar_t* path, const char* formatName, const std::string& utf8, std::wstring& error) {
    const kpbdb::FormatInfo* format = kpbdb::FindFormatByName(formatName);
    if (!format) {
        error = L"no such format";
        return false;
    }
    kpbdb::BookImage image;
    // The listing is checked whole before the disk is touched, so a bad line leaves a book already
    // at path as it was.
    if (!ParseListing(utf8, *format, image, error)) return false;
    HANDLE file = INVALID_HANDLE_VALUE;
    kpbdb::LoadedBook written;
    if (const int result = kpbdb::CreateBookFile(path, *format, std::move(image), file, written);
        result != kpbdb::kResultOk) {
        error = L"cannot write " + std::wstring(path) + L" (result " + std::to_wstring(result) + L", error " +
                std::to_wstring(GetLastError()) + L")";
        return false;
    }
    CloseHandle(file);
    return true;
}

uint64_t CountWrites(const wchar_t* path) {
    UniqueFile book(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    kpbdb::BookLock lock;
    kpbdb::LoadedBook loaded;
    // The order matters: the handle must be good before it is locked, and the lock held before the
    // load. The || stops at the first failure.
    if (!book || lock.Acquire(book.get(), false) != kpbdb::kResultOk ||
        kpbdb::LoadBook(book.get(), loaded) != kpbdb::kResultOk)
        return 0;
    // A book at generation 3 with 4 journal records gives 7.
    return loaded.slot.generation + loaded.journalSequence;
}

bool DumpBook(const wchar_t* path, std::string& utf8, std::wstring& error) {
    UniqueFile book(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!book) {
        error = L"cannot open " + std::wstring(path) + L" (error " + std::to_wstring(GetLastError()) + L")";
        return false;
    }
    kpbdb::BookLock lock;
    kpbdb::LoadedBook loaded;
    if (lock.Acquire(book.get(), false) != kpbdb::kResultOk) {
        error = L"the book stays locked";
        return false;
    }
    if (kpbdb::LoadBook(book.get(), loaded) != kpbdb::kResultOk) {
        error = std::wstring(path) + L" is not a phone book or is damaged";
        return false;
    }
    // The content is in memory by now, so writers need not wait while the text is made.
    lock.Release();

    const kpbdb::FormatInfo& f = *loaded.slot.format;
    int entries = 0, groups = 0;
    for (const auto& r : loaded.image->records) (r->kind == kpbdb::kKindEntry ? entries : groups)++;
    char head[256];
    std::snprintf(head, sizeof head,
                  "# format %s: version %u.%u, %s texts, capacity %u, %u extra fields\n"
                  "# generation %llu, %d entries, %d groups\n",
                  f.name, f.versionA, f.versionB, f.wide ? "UTF-16" : "ANSI", f.capacity, f.extraFieldCount,
                  static_cast<unsigned long long>(loaded.slot.generation), entries, groups);
    // Both heading lines start with #, so ParseListing skips them and a dump can serve as a
    // listing.
    utf8 = head + FormatListing(*loaded.image, f);
    return true;
}

}  // namespace kpbtool
