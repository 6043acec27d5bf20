/*
 * Splits a delimited text file into records, working out its character encoding first. Begin must
 * come first: it settles the encoding and places the file at the start of the text, and
 * SetEncoding can then override the choice. Each Next takes characters through Peek, which calls
 * Fill when the decoded text runs out; Fill reads raw blocks and converts as many whole characters
 * as WholeCharacters allows. The undecoded rest waits in m_raw, so a character or a quoted value
 * may cross a block boundary.
 */
#include "CsvTextReader.h"

#include <cstdint>

#include "Utf8Checker.h"

CsvTextReader::CsvTextReader(HANDLE file) : m_file(file) {}

// Looks for a byte order mark, then for a zero byte in the first pair, then tests the bytes as
// UTF-8. The first bytes stay in m_start for SetEncoding.
bool CsvTextReader::Begin() {
    if (!SetFilePointerEx(m_file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return false;
    uint8_t* start = m_start;
    DWORD got = 0;
    if (!ReadFile(m_file, m_start, sizeof(m_start), &got, nullptr)) return false;
    m_startLength = got;
    m_textStart = 0;
    if (got >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF) {
        m_encoding = Encoding::Utf8;
        m_textStart = 3;
    } else if (got >= 2 && start[0] == 0xFF && start[1] == 0xFE) {
        m_encoding = Encoding::Utf16LE;
        m_textStart = 2;
    } else if (got >= 2 && start[0] == 0xFE && start[1] == 0xFF) {
        m_encoding = Encoding::Utf16BE;
        // No mark, but an ordinary Latin letter in UTF-16 has one zero byte: "N" is 4E 00 in
        // little endian and 00 4E in big endian.
        m_textStart = 2;
    } else if (got >= 2 && start[0] != 0 && start[1] == 0) {
        m_encoding = Encoding::Utf16LE;
    } else if (got >= 2 && start[0] == 0 && start[1] != 0) {
        m_encoding = Encoding::Utf16BE;
    } else {
        // UTF-8 only when the whole file is: one stray byte means another code page.
        if (!SetFilePointerEx(m_file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return false;
        Utf8Checker checker;
        bool valid = true;
        std::vector<char> block(kBlockSize);
        for (;;) {
            DWORD read = 0;
            if (!ReadFile(m_file, block.data(), static_cast<DWORD>(block.size()), &read, nullptr))
                return false;
            if (read == 0) break;
            for (DWORD i = 0; i < read && valid; ++i) valid = checker.Take(static_cast<uint8_t>(block[i]));
            if (!valid) break;
        }
        // Complete is asked as well, because a file can end in the middle of a character without
        // any byte having been refused.
        m_encoding = valid && checker.Complete() ? Encoding::Utf8 : Encoding::Ansi;
    }
    return Rewind();
}

// Relies on the bytes Begin kept. A mark is skipped only when it belongs to the chosen encoding;
// otherwise its bytes are read as text. Reading starts over, so records already delivered come
// again.
bool CsvTextReader::SetEncoding(Encoding encoding) {
    m_encoding = encoding;
    const uint8_t* start = m_start;
    const DWORD got = m_startLength;
    m_textStart = 0;
    if (encoding == Encoding::Utf8 && got >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF)
        m_textStart = 3;
    else if (encoding == Encoding::Utf16LE && got >= 2 && start[0] == 0xFF && start[1] == 0xFE)
        m_textStart = 2;
    else if (encoding == Encoding::Utf16BE && got >= 2 && start[0] == 0xFE && start[1] == 0xFF)
        m_textStart = 2;
    return Rewind();
}

// Buffers and the end flag must be reset along with the file position, or text decoded earlier
// would be delivered before the new start.
bool CsvTextReader::Rewind() {
    LARGE_INTEGER start = {};
    start.QuadPart = m_textStart;
    m_raw.clear();
    m_text.clear();
    m_pos = 0;
    m_eof = false;
    return SetFilePointerEx(m_file, start, nullptr, FILE_BEGIN) != FALSE;
}

// The number of bytes in m_raw that can be converted now without cutting a character in two. At
// the end of the file it is all of them, since nothing more can complete the last one.
size_t CsvTextReader::WholeCharacters() const {
    const size_t size = m_raw.size();
    if (m_eof) return size;
    switch (m_encoding) {
        case Encoding::Utf16LE:
        case Encoding::Utf16BE:
            // Rounds down to an even count: of 5 bytes, 4 are converted and 1 waits.
            return size & ~static_cast<size_t>(1);
        case Encoding::Utf8: {
            // Back over the last character when its continuation bytes are still to come.
            size_t lead = size;
            // With E2 82 at the end, the walk passes 82, finds E2, which starts a character of 3
            // bytes, and returns the position before it because just 2 are there.
            for (size_t back = 0; back < 4 && lead > 0; ++back) {
                const auto byte = static_cast<uint8_t>(m_raw[lead - 1]);
                --lead;
                if ((byte & 0xC0) != 0x80) {
                    const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
                    return size - lead >= length ? size : lead;
                }
            }
            // Four continuation bytes in a row belong to no valid character, so waiting for more
            // would not help.
            return size;
        }
        default: {
            size_t whole = 0;
            // Scans from the front, because a trail byte can have the value of a lead byte and
            // looking back from the end would be ambiguous. This works because Fill leaves m_raw
            // starting at a character.
            for (size_t i = 0; i < size;) {
                const size_t length = IsDBCSLeadByte(static_cast<BYTE>(m_raw[i])) ? 2 : 1;
                if (i + length > size) break;
                i += length;
                whole = i;
            }
            return whole;
        }
    }
}

// Adds the next stretch of decoded text. False means a read error; true with m_text still empty
// means the end of the file.
bool CsvTextReader::Fill() {
    m_text.erase(0, m_pos);
    m_pos = 0;
    while (!m_eof) {
        const size_t kept = m_raw.size();
        m_raw.resize(kept + kBlockSize);
        DWORD got = 0;
        if (!ReadFile(m_file, m_raw.data() + kept, static_cast<DWORD>(kBlockSize), &got, nullptr)) {
            m_raw.resize(kept);
            return false;
        }
        m_raw.resize(kept + got);
        // The loop body still runs once more after the end is seen, so bytes held back as an
        // incomplete character are converted now.
        if (got == 0) m_eof = true;
        const size_t whole = WholeCharacters();
        // Not even one whole character yet: read on, or leave the loop at the end of the file.
        if (whole == 0) continue;
        if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE) {
            const size_t count = whole / 2;
            const size_t at = m_text.size();
            m_text.resize(at + count);
            for (size_t i = 0; i < count; ++i) {
                const auto first = static_cast<uint8_t>(m_raw[2 * i]);
                const auto second = static_cast<uint8_t>(m_raw[2 * i + 1]);
                m_text[at + i] = static_cast<wchar_t>(
                    m_encoding == Encoding::Utf16LE ? first | (second << 8) : (first << 8) | second);
            }
        } else {
            const UINT codePage = m_encoding == Encoding::Utf8 ? CP_UTF8 : CP_ACP;
            const int length =
                MultiByteToWideChar(codePage, 0, m_raw.data(), static_cast<int>(whole), nullptr, 0);
            if (length > 0) {
                const size_t at = m_text.size();
                m_text.resize(at + static_cast<size_t>(length));
                MultiByteToWideChar(codePage, 0, m_raw.data(), static_cast<int>(whole), m_text.data() + at,
                                    length);
            }
        }
        // Bytes of a cut character stay at the front, and the next block is appended to them.
        m_raw.erase(m_raw.begin(), m_raw.begin() + static_cast<std::ptrdiff_t>(whole));
        return true;
    }
    return true;
}

// Shows the next character without taking it; the caller advances m_pos. On false, readable tells
// a read error from the end of the file. It is not set when text is already at hand, so the caller
// starts it as true.
bool CsvTextReader::Peek(wchar_t& ch, bool& readable) {
    if (m_pos == m_text.size()) {
        readable = Fill();
        if (!readable || m_pos == m_text.size()) return false;
    }
    ch = m_text[m_pos];
    return true;
}

// Reads one record, which may span lines inside quotes. With a comma as delimiter, a,"b ""c""",
// gives three fields: a, then b "c", then an empty one. An empty line gives a record with one
// empty field.
CsvTextReader::Result CsvTextReader::Next(std::vector<std::wstring>& fields) {
    fields.clear();
    std::wstring field;
    bool inQuotes = false;
    bool quoted = false;  // the field began with a quote
    bool started = false;
    size_t characters = 0;
    bool readable = true;
    for (;;) {
        wchar_t ch = 0;
        if (!Peek(ch, readable)) {
            if (!readable) return Result::ReadError;
            if (inQuotes) return Result::OpenQuote;
            // Nothing was taken since the last record, so a line break at the end of the file
            // makes no extra record. A last line without one is still returned below.
            if (!started) return Result::End;
            fields.push_back(std::move(field));
            return Result::Record;
        }
        ++m_pos;
        started = true;
        if (ch == L'\0') return Result::NotText;
        // Counts delimiters and quotes too, and so bounds how much an unclosed quote can swallow.
        // The part read so far is handed back, and the position stays just after this character.
        if (++characters > kMaxRecordChars) {
            fields.push_back(std::move(field));
            return Result::TooLong;
        }
        if (inQuotes) {
            if (ch != L'"') {
                field += ch;
                continue;
            }
            wchar_t after = 0;
            // Two quotes inside a quoted value stand for one. Peek may load the next block here,
            // so the pair can be split between blocks.
            if (Peek(after, readable) && after == L'"') {
                ++m_pos;
                ++characters;
                field += L'"';
                continue;
            }
            if (!readable) return Result::ReadError;
            // Text after the closing quote is still added: "ab"c gives abc. As quoted stays true,
            // a later quote in the same field is an ordinary character.
            inQuotes = false;
            continue;
        }
        if (ch == m_delimiter) {
            fields.push_back(std::move(field));
            field.clear();
            quoted = false;
            if (fields.size() >= kMaxColumns) return Result::TooManyColumns;
            continue;
        }
        if (ch == L'\r' || ch == L'\n') {
            wchar_t after = 0;
            // Takes CR LF as one line end, so no empty record follows; a lone CR or LF ends the
            // record as well.
            if (ch == L'\r' && Peek(after, readable) && after == L'\n') ++m_pos;
            if (!readable) return Result::ReadError;
            fields.push_back(std::move(field));
            return Result::Record;
        }
        // A quote opens a quoted value only at its start (blanks before it are dropped).
        if (ch == L'"' && !quoted && field.find_first_not_of(L' ') == std::wstring::npos) {
            // Clearing the field drops the blanks before the quote. In 5" pipe the quote comes
            // after other text and is kept as it stands.
            inQuotes = true;
            quoted = true;
            field.clear();
            continue;
        }
        field += ch;
    }
}
