#include "TextIoFixture.h"

#include "UniqueHandle.h"

namespace textio {

namespace {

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

}  // namespace

std::vector<BookEntry> DumpEntries(const std::wstring& book) {
    pbtest::TempFolder folder;
    const std::wstring outPath = folder.Path(L"dump.txt");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    std::vector<BookEntry> entries;
    {
        UniqueFile out(CreateFileW(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                   0, nullptr));
        EXPECT_TRUE(out);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = out.get();
        startup.hStdError = out.get();
        PROCESS_INFORMATION process = {};
        std::wstring line =
            L"\"" + TestProgramDirectory() + L"..\\tools\\kpbtool.exe\" dump \"" + book + L"\"";
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                            &startup, &process)) {
            ADD_FAILURE() << "kpbtool does not start";
            return entries;
        }
        WaitForSingleObject(process.hProcess, 60000);
        DWORD code = 1;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        EXPECT_EQ(code, 0u) << "kpbtool dump failed: " << ReadBytes(outPath);
    }
    for (const std::string& line : Split(ReadBytes(outPath), '\n')) {
        if (line.size() < 2 || line[0] != 'E' || line[1] != '\t') continue;
        std::vector<std::string> fields = Split(line.substr(2), '\t');
        fields.resize(7);
        // name, fax, extra 0 (organization), extra 1 (unused), extra 2 (mailbox), 3 (phone), 4 (e-mail)
        entries.push_back({Unescape(fields[0]), Unescape(fields[1]), Unescape(fields[2]), Unescape(fields[4]),
                           Unescape(fields[5]), Unescape(fields[6])});
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::string ReadBytes(const std::wstring& path) {
    UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    std::string bytes;
    if (!file) return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

std::vector<DelimitedTextTransfer::FieldItem> Checked(const std::vector<UINT>& labelIds) {
    std::vector<DelimitedTextTransfer::FieldItem> items;
    for (UINT id : labelIds) items.push_back({TextResourceLoader::LoadStringW(id), true});
    return items;
}

}  // namespace textio
