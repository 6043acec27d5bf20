/*
 * Turns the text listing that kpbtool makes of a book into entries and groups that tests can
 * compare. Dump splits the listing into lines and each line into fields, and unescapes the fields
 * only after the split, so an escaped tab is not taken for a separator. Lines tagged E become
 * entries, lines tagged G become groups, and other lines are dropped. A listing that cannot be
 * made is a non-fatal test failure, so the caller goes on with an empty dump.
 */
#include "BookDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "CKString.h"
#include "UniqueHandle.h"
#include "Listing.h"

namespace pbtest {

namespace {

// Empty parts are kept: "a\t\tb" split at the tab gives "a", "" and "b". An empty line gives one
// empty part, so fields[0] exists in Dump.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at = line.find(separator); at != std::string::npos; at = line.find(separator, start)) {
        parts.push_back(line.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(line.substr(start));
    return parts;
}

std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash at the very end of the field escapes nothing and is kept.
        if (field[i] == '\\' && i + 1 < field.size()) {
            const char next = field[++i];
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            out += field[i];
        }
    }
    return out;
}

}  // namespace

void PrintTo(const BookEntry& e, std::ostream* out) {
    *out << "{" << e.name << " | " << e.fax << " | " << e.organization << " | " << e.mailbox << " | "
         << e.phone << " | " << e.email << "}";
}

const BookEntry* BookDump::Entry(const std::string& name) const {
    // The result points into entries and holds only while that vector is unchanged; of equal names
    // the first stored is found.
    for (const BookEntry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

const BookGroup* BookDump::Group(const std::string& name) const {
    for (const BookGroup& g : groups)
        if (g.name == name) return &g;
    return nullptr;
}

std::vector<std::string> BookDump::EntryNames() const {
    std::vector<std::string> names;
    for (const BookEntry& e : entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::string FileBytes(const std::wstring& path) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    if (!file) return bytes;
    char buffer[65536];
    // A successful read of zero bytes marks the end of the file.
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

BookDump Dump(const std::wstring& book) {
    BookDump dump;
    std::string listing;
    std::wstring error;
    if (!kpbtool::DumpBook(book.c_str(), listing, error)) {
        ADD_FAILURE() << "cannot read the book back: " << CKString(error).GetAsUtf8();
        return dump;
    }
    for (std::string line : Split(listing, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() < 2 || line[1] != '\t') continue;
        std::vector<std::string> fields = Split(line.substr(2), '\t');
        for (std::string& field : fields) field = Unescape(field);
        if (line[0] == 'E') {
            // Pads a short line with empty strings, so that index 6 exists.
            fields.resize(7);
            // name, fax, extra 0 (organization), extra 1, extra 2 (mailbox), 3 (phone), 4 (e-mail)
            dump.entries.push_back({fields[0], fields[1], fields[2], fields[4], fields[5], fields[6]});
        } else if (line[0] == 'G') {
            BookGroup group{fields[0], {}};
            // Members follow the group's name as pairs of name and fax number: "Anna", "anna", "1"
            // adds just "anna".
            for (size_t i = 1; i < fields.size(); i += 2) group.members.push_back(fields[i]);
            dump.groups.push_back(group);
        }
    }
    return dump;
}

uint64_t BookWrites(const std::wstring& book) { return kpbtool::CountWrites(book.c_str()); }

}  // namespace pbtest
