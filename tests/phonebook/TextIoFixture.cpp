/*
 * Turns books and files into plain values that import and export tests can compare, and writes the
 * input files those tests start from.
 */
#include "TextIoFixture.h"

#include "UniqueHandle.h"

namespace textio {

std::vector<BookEntry> DumpEntries(const std::wstring& book) {
    std::vector<BookEntry> entries = pbtest::Dump(book).entries;
    std::sort(entries.begin(), entries.end());
    return entries;
}

// CREATE_ALWAYS empties an existing file first and a short write counts as failure, so true means
// the file holds exactly these bytes.
bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::string ReadBytes(const std::wstring& path) { return pbtest::FileBytes(path); }

std::vector<DelimitedTextTransfer::FieldItem> Checked(const std::vector<UINT>& labelIds) {
    std::vector<DelimitedTextTransfer::FieldItem> items;
    for (UINT id : labelIds) items.push_back({TextResourceLoader::LoadStringW(id), true});
    return items;
}

}  // namespace textio
