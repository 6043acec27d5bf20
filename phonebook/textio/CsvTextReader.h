#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the files other programs export with a header line: records of fields separated by one
// delimiter character, a record ending at CR LF, LF or CR. A field may be enclosed in double
// quotes; inside, a doubled quote stands for one, and delimiters and line breaks are part of
// the value. The encoding is decided once from the whole file: a byte-order mark (UTF-8,
// UTF-16LE or UTF-16BE), else UTF-16 when a zero byte shows it, else UTF-8 when every byte is
// well-formed UTF-8, else the ANSI code page. Memory stays bounded: a record holds at most
// kMaxRecordChars characters and kMaxColumns fields.
class CsvTextReader {
public:
    static constexpr size_t kMaxRecordChars = 64 * 1024;
    static constexpr size_t kMaxColumns = 1000;

    enum class Encoding { Ansi, Utf8, Utf16LE, Utf16BE };

    enum class Result {
        Record,          // the record's fields
        End,             // nothing left
        NotText,         // a zero character: the file is not text
        TooLong,         // a record past kMaxRecordChars (the fields read until then are kept)
        TooManyColumns,  // a record of more than kMaxColumns fields (the first ones are kept)
        OpenQuote,       // the file ends inside a quoted value
        ReadError,       // the file could not be read
    };

    explicit CsvTextReader(HANDLE file);
    CsvTextReader(const CsvTextReader&) = delete;
    CsvTextReader& operator=(const CsvTextReader&) = delete;

    // Decides the encoding and goes to the first record. False when the file cannot be read.
    bool Begin();
    Encoding TextEncoding() const { return m_encoding; }
    // Reads the file in the encoding the user chose instead, from the first record (a
    // byte-order mark of that encoding is skipped). False when the file cannot be read.
    bool SetEncoding(Encoding encoding);
    void SetDelimiter(wchar_t delimiter) { m_delimiter = delimiter; }
    wchar_t Delimiter() const { return m_delimiter; }
    // Back to the first record; false when the file cannot be read.
    bool Rewind();
    Result Next(std::vector<std::wstring>& fields);

private:
    static constexpr size_t kBlockSize = 64 * 1024;

    // Decodes the next block of the file after the text not yet read; false on a read error.
    bool Fill();
    // The character at the read position, filling first; false at the end of the file.
    bool Peek(wchar_t& ch, bool& readable);
    // How many of the raw bytes can be decoded now, leaving a character cut by the block's end.
    size_t WholeCharacters() const;

    HANDLE m_file;
    uint8_t m_start[4] = {};  // the first bytes of the file, for its byte-order mark
    DWORD m_startLength = 0;
    Encoding m_encoding = Encoding::Ansi;
    LONGLONG m_textStart = 0;
    wchar_t m_delimiter = L',';
    std::vector<char> m_raw;  // bytes read and not yet decoded
    std::wstring m_text;      // decoded, from the read position on
    size_t m_pos = 0;
    bool m_eof = false;
};
