/*
 * Cuts a delimited file into records of raw bytes and leaves decoding and splitting into values to
 * the caller. Fill keeps a window of unread bytes between m_pos and m_end, and Next walks it one
 * character at a time. Begin has to come first, because character lengths depend on the encoding
 * it settles; the caller then encodes its delimiters to match, hands them to SetDelimiters and
 * calls Next until End or ReadError. CheckRestIsUtf8 can run between Begin and the first Next
 * without losing the place.
 */
#include "DelimitedRecordReader.h"

#include <algorithm>
#include <cstring>

#include "CKString.h"
#include "Utf8Checker.h"

DelimitedRecordReader::DelimitedRecordReader(HANDLE file, size_t maxRecordBytes)
    : m_file(file), m_maxRecordBytes(maxRecordBytes) {}

bool DelimitedRecordReader::Begin(bool utf8Wanted) {
    // Three bytes cover the longer mark. A shorter file leaves fewer, hence the Unread() test
    // before a byte is looked at.
    if (!Fill(3)) return false;
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(m_buffer[m_pos + i]); };
    if (Unread() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        m_encoding = TextEncoding::Utf16LE;
        m_pos += 2;
    } else if (Unread() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        m_encoding = TextEncoding::Utf8;
        m_pos += 3;
    } else if (utf8Wanted) {
        m_encoding = Unread() >= 2 && byte(1) == 0 ? TextEncoding::Utf16LE : TextEncoding::Utf8;
    } else {
        m_encoding = TextEncoding::Ansi;
    }
    if (m_encoding == TextEncoding::Ansi) {
        CPINFO info = {};
        // LeadByte holds pairs of first and last value, ended by a zero. In code page 932 a second
        // byte may be 7C, the code of "|"; without the table it would pass for a delimiter.
        if (GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 2) {
            m_dbcs = true;
            for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2)
                for (int b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) m_leadByte[b] = true;
        }
    }
    return true;
}

bool DelimitedRecordReader::CheckRestIsUtf8(bool& valid) {
    Utf8Checker checker;
    valid = true;
    for (size_t i = m_pos; i < m_end && valid; ++i) valid = checker.Take(static_cast<uint8_t>(m_buffer[i]));
    if (!valid) return true;
    if (m_eof) {
        valid = checker.Complete();
        return true;
    }
    // The buffered bytes are checked by now, and the file pointer stands just past them. It has to
    // come back here, or the next Fill would append bytes that do not follow m_end.
    LARGE_INTEGER here = {};
    if (!SetFilePointerEx(m_file, LARGE_INTEGER{}, &here, FILE_CURRENT)) return false;
    std::vector<char> block(kBlockSize);
    bool readable = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(m_file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) {
            readable = false;
            break;
        }
        if (got == 0) {
            valid = checker.Complete();
            break;
        }
        for (DWORD i = 0; i < got && valid; ++i) valid = checker.Take(static_cast<uint8_t>(block[i]));
        if (!valid) break;
    }
    return SetFilePointerEx(m_file, here, nullptr, FILE_BEGIN) && readable;
}

void DelimitedRecordReader::SetDelimiters(const Delimiters& delimiters) {
    m_delimiters = delimiters;
    if (m_delimiters.fieldsPerRecord < 1) m_delimiters.fieldsPerRecord = 1;
    m_sameDelimiters = !m_delimiters.lineEnds && m_delimiters.record == m_delimiters.field;
    // Enough to see a whole delimiter, a CR LF pair, or a character and the one after it.
    m_lookahead = std::max<size_t>({4, m_delimiters.record.size(), m_delimiters.field.size()});
}

std::string DelimitedRecordReader::Encode(const std::wstring& text, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf16LE:
            return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
        case TextEncoding::Utf8:
            return CKString(text).GetAsUtf8();
        default:
            return CKString(text).GetAsMultiByte(CP_ACP);
    }
}

bool DelimitedRecordReader::Fill(size_t needed) {
    if (Unread() >= needed || m_eof) return true;
    // Moves the unread bytes to the front, so the buffer grows with the unread text and not with
    // the file. A buffer position taken before this call does not hold after it.
    if (m_pos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, Unread());
        m_end -= m_pos;
        m_pos = 0;
    }
    while (Unread() < needed && !m_eof) {
        if (m_buffer.size() < m_end + kBlockSize) m_buffer.resize(m_end + kBlockSize);
        DWORD got = 0;
        if (!ReadFile(m_file, m_buffer.data() + m_end, static_cast<DWORD>(kBlockSize), &got, nullptr))
            return false;
        if (got == 0) m_eof = true;
        m_end += got;
    }
    return true;
}

size_t DelimitedRecordReader::CharLength(size_t at) const {
    size_t length = 1;
    if (m_encoding == TextEncoding::Utf16LE)
        length = 2;
    else if (m_dbcs && m_leadByte[static_cast<uint8_t>(m_buffer[at])])
        length = 2;
    // A lone last byte, such as half a UTF-16 unit at the end of the file, counts as a character
    // of one byte, so Next still moves on.
    return std::min(length, m_end - at);
}

bool DelimitedRecordReader::Matches(size_t at, const std::string& pattern) const {
    return !pattern.empty() && m_end - at >= pattern.size() &&
           std::memcmp(m_buffer.data() + at, pattern.data(), pattern.size()) == 0;
}

// In UTF-16LE the high byte has to be zero too: the bytes 22 0D are one character, U+0D22, and no
// quote.
bool DelimitedRecordReader::IsUnit(size_t at, char ascii) const {
    if (at >= m_end || m_buffer[at] != ascii) return false;
    return m_encoding != TextEncoding::Utf16LE || (at + 1 < m_end && m_buffer[at + 1] == 0);
}

DelimitedRecordReader::Result DelimitedRecordReader::Next(std::string& record) {
    record.clear();
    const std::string& field = m_delimiters.field;
    const size_t unit = m_encoding == TextEncoding::Utf16LE ? 2 : 1;
    bool started = false;
    bool tooLong = false;
    bool inQuotes = false;
    bool fieldStart = true;
    int delimitersSeen = 0;
    const auto append = [&](size_t at, size_t count) {
        if (tooLong) return;
        // A record of exactly the cap still fits. Past it the bytes are dropped, but Next goes on
        // to the record's end so that the following record starts in the right place.
        if (record.size() + count > m_maxRecordBytes) {
            tooLong = true;
            std::string().swap(record);
            return;
        }
        record.append(m_buffer.data() + at, count);
    };
    const auto finish = [&](size_t delimiterLength) {
        m_pos += delimiterLength;
        return tooLong ? Result::TooLong : Result::Record;
    };

    for (;;) {
        if (!Fill(m_lookahead)) return Result::ReadError;
        // The last record may lack its delimiter. When the file ends right after one, nothing has
        // started, so the answer is End and not an extra empty record.
        if (m_pos == m_end) return started ? finish(0) : Result::End;
        started = true;
        if (!inQuotes) {
            if (m_sameDelimiters) {
                // With three fields and ";" for both, "a;b;c;" is one record: the first two are
                // appended below as field delimiters, the third ends the record.
                if (Matches(m_pos, field) && ++delimitersSeen >= m_delimiters.fieldsPerRecord)
                    return finish(field.size());
            } else if (m_delimiters.lineEnds) {
                if (IsUnit(m_pos, '\r')) return finish(IsUnit(m_pos + unit, '\n') ? 2 * unit : unit);
                if (IsUnit(m_pos, '\n')) return finish(unit);
            } else if (Matches(m_pos, m_delimiters.record)) {
                return finish(m_delimiters.record.size());
            }
            if (Matches(m_pos, field)) {
                append(m_pos, field.size());
                m_pos += field.size();
                fieldStart = true;
                continue;
            }
        }
        const size_t length = CharLength(m_pos);
        // A quote opens a quoted value only at the start of a field, blanks before it allowed; in
        // ab"c it is plain text. The quotes stay in the record, since the values are not split
        // yet.
        if (IsUnit(m_pos, '"')) {
            if (inQuotes) {
                if (IsUnit(m_pos + length, '"')) {  // a doubled quote inside a quoted value
                    append(m_pos, 2 * length);
                    m_pos += 2 * length;
                    continue;
                }
                inQuotes = false;
            } else if (fieldStart) {
                inQuotes = true;
            }
            fieldStart = false;
        } else if (!IsUnit(m_pos, ' ')) {
            fieldStart = false;
        }
        append(m_pos, length);
        m_pos += length;
    }
}
