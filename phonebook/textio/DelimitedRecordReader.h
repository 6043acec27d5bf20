#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How the text of a delimited file is stored.
enum class TextEncoding { Ansi, Utf8, Utf16LE };

// Reads a delimited text file record by record. The encoding is decided once, from the start of
// the file; record ends are found in the raw bytes, character by character in that encoding, so
// a byte the encoding does not expect cannot shift the records after it. Double quotes are
// honoured: a delimiter inside a quoted value ends neither the value nor the record. Each record
// is gathered in a buffer that grows up to a cap; a longer record is read to its end and
// reported as too long.
class DelimitedRecordReader {
public:
    static constexpr size_t kMaxRecordBytes = 64 * 1024;

    enum class Result {
        Record,     // the record's bytes, its delimiter left out
        TooLong,    // a record longer than the cap; read past, its bytes dropped
        End,        // nothing left
        ReadError,  // the file could not be read
    };

    struct Delimiters {
        std::string record;       // in the file's encoding
        std::string field;        // in the file's encoding
        int fieldsPerRecord = 1;  // when both are the same text: a record ends at this many delimiters
        bool lineEnds = false;    // CR LF, LF and CR each end a record (record is not used)
    };

    explicit DelimitedRecordReader(HANDLE file, size_t maxRecordBytes = kMaxRecordBytes);
    DelimitedRecordReader(const DelimitedRecordReader&) = delete;
    DelimitedRecordReader& operator=(const DelimitedRecordReader&) = delete;

    // Reads the start of the file and decides its encoding: a byte-order mark FF FE is UTF-16LE
    // and EF BB BF is UTF-8 (either mark is skipped); otherwise, when UTF-8 is wanted, a second
    // byte of zero is UTF-16LE without a mark, and anything else UTF-8; without UTF-8 wanted, the
    // ANSI code page. False when the file cannot be read.
    bool Begin(bool utf8Wanted);
    TextEncoding Encoding() const { return m_encoding; }

    // Sets valid when every byte from the current place to the end of the file is well-formed
    // UTF-8. Reads the rest of the file once and comes back; false on a read error.
    bool CheckRestIsUtf8(bool& valid);

    void SetDelimiters(const Delimiters& delimiters);
    Result Next(std::string& record);

    // The text in the file's encoding (for delimiters).
    static std::string Encode(const std::wstring& text, TextEncoding encoding);

private:
    static constexpr size_t kBlockSize = 64 * 1024;

    // At least `needed` unread bytes in the buffer unless the file ends first; false on a read error.
    bool Fill(size_t needed);
    size_t Unread() const { return m_end - m_pos; }
    // Length in bytes of the character at the read position (never past the buffered bytes).
    size_t CharLength(size_t at) const;
    bool Matches(size_t at, const std::string& pattern) const;
    bool IsUnit(size_t at, char ascii) const;
    // Length of the record end at the read position, 0 when none is there. Counts field
    // delimiters when both delimiters are the same.
    size_t RecordEndAt(int& fieldDelimitersSeen) const;

    HANDLE m_file;
    size_t m_maxRecordBytes;
    TextEncoding m_encoding = TextEncoding::Ansi;
    bool m_dbcs = false;
    bool m_leadByte[256] = {};
    Delimiters m_delimiters;
    bool m_sameDelimiters = false;
    size_t m_lookahead = 4;
    std::vector<char> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_eof = false;
};
