#pragma once
// A book read back as "kpbtool dump" lists it: read from the file through its own handle, apart
// from the phone book's engine, as another program sees what the phone book wrote.
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace pbtest {

// One entry, in UTF-8.
struct BookEntry {
    std::string name, fax, organization, mailbox, phone, email;
    bool operator==(const BookEntry&) const = default;
    bool operator<(const BookEntry& other) const {
        return std::tie(name, fax, organization, mailbox, phone, email) <
               std::tie(other.name, other.fax, other.organization, other.mailbox, other.phone, other.email);
    }
};
struct BookGroup {
    std::string name;
    std::vector<std::string> members;  // names, in stored order
    bool operator==(const BookGroup&) const = default;
};
struct BookDump {
    std::vector<BookEntry> entries;  // in stored order
    std::vector<BookGroup> groups;
    const BookEntry* Entry(const std::string& name) const;
    const BookGroup* Group(const std::string& name) const;
    std::vector<std::string> EntryNames() const;  // sorted
};
void PrintTo(const BookEntry& entry, std::ostream* out);

// The book as "kpbtool dump" lists it; a test failure when it cannot be read.
BookDump Dump(const std::wstring& book);

// How many times the book was written (kpbtool::CountWrites): made at 1, and one more for every
// write since, as long as no whole image took the place of a journal that had records.
uint64_t BookWrites(const std::wstring& book);

// Every byte of a file as it is on disk (empty when it cannot be read), for telling that a book
// was not written at all.
std::string FileBytes(const std::wstring& path);

}  // namespace pbtest
