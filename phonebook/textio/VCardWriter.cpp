/*
 * Turns phone book entries into vCard text and exports them through a temporary file. WriteFile
 * pulls entries one at a time from a callback, CardText renders each, and the bytes gather in a
 * block before they are written. Within a card, a value is escaped as wide text, converted to
 * UTF-8 and folded last, because folding counts octets and has to see the added backslashes.
 */
#include "VCardWriter.h"

#include "CKString.h"
#include "UniqueHandle.h"

namespace {

std::string Utf8(const std::wstring& text) { return CKString(text).GetAsUtf8(); }

std::wstring Trimmed(const std::wstring& text) {
    // Once this finds a character, the search from the end finds one too, so the length below
    // cannot underflow.
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return std::wstring();
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

}  // namespace

VCardWriter::VCardWriter(const std::wstring& mailboxLabel) : m_mailboxLabel(mailboxLabel) {}

std::wstring VCardWriter::Escape(const std::wstring& value) {
    std::wstring text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const wchar_t ch = value[i];
        if (ch == L'\\' || ch == L',' || ch == L';') {
            text += L'\\';
            text += ch;
        } else if (ch == L'\r' || ch == L'\n') {
            text += L"\\n";
            // CR LF counts as one break; without this skip its LF would add a second "\n".
            if (ch == L'\r' && i + 1 < value.size() && value[i + 1] == L'\n') ++i;
        } else {
            text += ch;
        }
    }
    return text;
}

std::wstring VCardWriter::StructuredName(const std::wstring& name) {
    const std::wstring trimmed = Trimmed(name);
    std::wstring family, given;
    // A comma wins over spaces: "Berg, Anna Maria" and "Anna Maria Berg" both give "Berg;Anna
    // Maria;;;".
    const size_t comma = trimmed.find(L',');
    const size_t space = trimmed.find_last_of(L' ');
    if (comma != std::wstring::npos) {
        family = Trimmed(trimmed.substr(0, comma));
        given = Trimmed(trimmed.substr(comma + 1));
    } else if (space != std::wstring::npos) {
        family = Trimmed(trimmed.substr(space + 1));
        given = Trimmed(trimmed.substr(0, space));
    } else {
        family = trimmed;
    }
    // The parts are escaped before they are joined, so only the four semicolons added here
    // separate components; a blank name gives ";;;;".
    return Escape(family) + L";" + Escape(given) + L";;;";
}

std::string VCardWriter::Fold(const std::string& line) {
    std::string out;
    out.reserve(line.size() + line.size() / 64 + 2);
    size_t start = 0;
    bool first = true;
    while (start < line.size()) {
        // A continuation line gives one octet to its leading space.
        const size_t room = first ? kFoldOctets : kFoldOctets - 1;
        // For example, 160 ASCII octets are cut into pieces of 75, 74 and 11.
        size_t end = std::min(line.size(), start + room);
        // Never inside a UTF-8 character: back up to the byte that begins one.
        while (end < line.size() && end > start && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
        if (!first) out += ' ';
        out.append(line, start, end - start);
        out += "\r\n";
        start = end;
        first = false;
    }
    if (line.empty()) out += "\r\n";
    return out;
}

std::string VCardWriter::CardText(const Entry& entry) const {
    std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    const auto line = [&](const char* head, const std::wstring& value) {
        // The property name is folded together with its value, so it uses up octets of the first
        // line.
        card += Fold(head + Utf8(value));
    };
    line("FN:", Escape(entry.name));
    line("N:", StructuredName(entry.name));
    if (!entry.fax.empty()) line("TEL;TYPE=WORK,FAX:", Escape(entry.fax));
    if (!entry.organization.empty()) line("ORG:", Escape(entry.organization));
    if (!entry.phone.empty()) line("TEL;TYPE=WORK,VOICE:", Escape(entry.phone));
    if (!entry.email.empty()) line("EMAIL;TYPE=INTERNET:", Escape(entry.email));
    if (!entry.mailbox.empty()) line("NOTE:", Escape(m_mailboxLabel + L": " + entry.mailbox));
    if (!entry.groups.empty()) {
        std::wstring names;
        // Commas inside a group name are escaped, those between names are not: "A,B" and "C" give
        // "A\,B,C".
        for (const std::wstring& group : entry.groups) names += (names.empty() ? L"" : L",") + Escape(group);
        line("CATEGORIES:", names);
    }
    card += "END:VCARD\r\n";
    return card;
}

bool VCardWriter::WriteFile(const std::wstring& path, const std::function<bool(Entry&)>& next,
                            DWORD& error) const {
    error = ERROR_SUCCESS;
    // Beside the target, so that putting it in place is a rename within one folder.
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash + 1);
    wchar_t temporary[MAX_PATH] = {};
    // With 0 as the unique number this also creates the file, so each later failure has to delete
    // it.
    if (!GetTempFileNameW(folder.c_str(), L"vcf", 0, temporary)) {
        error = GetLastError();
        return false;
    }
    bool written = false;
    {
        UniqueFile file(CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        written = static_cast<bool>(file);
        // Cards go out in blocks: one write call for each card would be slow on a full book.
        std::string block;
        const auto flush = [&] {
            DWORD done = 0;
            written = written && ::WriteFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &done,
                                             nullptr) &&
                      done == block.size();
            block.clear();
        };
        Entry entry;
        // After a failed write no further entry is asked for. If next gives none at all, that is
        // still success and an empty file replaces path.
        while (written && next(entry)) {
            block += CardText(entry);
            if (block.size() >= 64 * 1024) flush();
            // Fields that next leaves unset must not carry over from the previous entry.
            entry = Entry();
        }
        if (written && !block.empty()) flush();
        // The data is flushed to disk before the rename can replace the old file.
        written = written && FlushFileBuffers(file.get());
        if (!written) error = GetLastError();
        // Closing can fail too, with what the system still held.
        if (file && !CloseHandle(file.release()) && written) {
            error = GetLastError();
            written = false;
        }
    }
    // The handle is closed by now; it was opened without sharing, which would block this rename.
    if (written && !MoveFileExW(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        written = false;
    }
    if (!written) DeleteFileW(temporary);
    // A short write can fail without setting a system error, and the caller still needs a reason.
    if (!written && error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
    return written;
}
