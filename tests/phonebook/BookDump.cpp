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
            fields.resize(7);
            // name, fax, extra 0 (organization), extra 1, extra 2 (mailbox), 3 (phone), 4 (e-mail)
            dump.entries.push_back({fields[0], fields[1], fields[2], fields[4], fields[5], fields[6]});
        } else if (line[0] == 'G') {
            BookGroup group{fields[0], {}};
            for (size_t i = 1; i < fields.size(); i += 2) group.members.push_back(fields[i]);
            dump.groups.push_back(group);
        }
    }
    return dump;
}

uint64_t BookWrites(const std::wstring& book) {
    static const char kMagic[8] = {'K', 'P', 'B', 'D', 'B', 0x1A, 0x0D, 0x0A};
    constexpr size_t kSlots[2] = {0, 4096};
    const std::string bytes = FileBytes(book);
    auto number = [&bytes](size_t at, int size) {
        uint64_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + size_t(i)]);
        return value;
    };
    uint64_t generation = 0;
    size_t journal = 0;
    for (size_t slot : kSlots) {
        if (bytes.size() < slot + 64 || memcmp(bytes.data() + slot, kMagic, sizeof kMagic) != 0) continue;
        if (number(slot + 16, 8) <= generation) continue;
        generation = number(slot + 16, 8);
        journal = size_t(number(slot + 24, 8) + number(slot + 32, 4));  // image offset + image length
    }
    // Journal records: "KPBJ", payload length, generation, sequence, CRC, payload.
    uint64_t records = 0;
    while (generation != 0 && journal + 24 <= bytes.size() && bytes.compare(journal, 4, "KPBJ") == 0 &&
           number(journal + 8, 8) == generation && number(journal + 16, 4) == records + 1) {
        ++records;
        journal += 24 + size_t(number(journal + 4, 4));
    }
    return generation + records;
}

}  // namespace pbtest
