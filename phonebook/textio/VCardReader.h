#pragma once
#include <windows.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Reads a vCard file (versions 2.1, 3.0 and 4.0) card by card, holding one card at a time:
//  - a UTF-8 byte-order mark (or UTF-16 with its mark), lines ending in CR LF, LF or CR;
//  - folded lines (a line that begins with a space or tab continues the one before; the bytes are
//    joined before they are decoded, so a fold may cut a UTF-8 character), and the soft line
//    breaks of quoted-printable values;
//  - group prefixes ("item1.TEL"), parameters in any order and case, quoted or not, repeated or
//    given as the bare words of 2.1 ("TEL;WORK;FAX");
//  - quoted-printable values and their CHARSET, the base64 lines of 2.1 that are not indented.
// A value keeps its escapes ("\," "\;" "\n" "\\"): Split and Unescape resolve them, so that a
// separator after a backslash stays inside its component.
//
// Memory stays bounded: a property holds at most kMaxLineBytes (the pictures, sounds and keys a
// card carries are skipped whatever their size, and never kept), a card at most kMaxProperties
// holding kMaxCardBytes.
class VCardReader {
public:
    static constexpr size_t kMaxLineBytes = 64 * 1024;
    static constexpr size_t kMaxProperties = 1000;
    static constexpr size_t kMaxCardBytes = 1024 * 1024;

    enum class Result {
        Card,               // the next card
        End,                // no card left
        NotText,            // control characters: the file is not text
        LineTooLong,        // a property past kMaxLineBytes that is not a picture, sound or key
        CardTooLarge,       // a card of more than kMaxProperties or kMaxCardBytes
        Unterminated,       // the file ends inside a card
        NestedBegin,        // a card begins inside another
        ReadError,          // the file could not be read
    };

    struct Property {
        std::string group;  // as written, "" when none
        std::string name;   // upper case
        // Names upper case, values as written without their quotes; a bare 2.1 word is a TYPE
        // (or the ENCODING it names).
        std::vector<std::pair<std::string, std::string>> parameters;
        std::string value;  // the bytes, quoted-printable decoded; escapes kept

        // The first value of the parameter (name in upper case); empty when none.
        std::string Parameter(const char* name) const;
        // Whether a TYPE names the type, in any case and spelling ("FAX", "type=fax",
        // "TYPE=work,fax", "TYPE=\"fax,work\"", the bare "FAX" of 2.1).
        bool HasType(const char* type) const;
        // The value as text: from its CHARSET, else UTF-8 when the bytes are UTF-8, else the ANSI
        // code page.
        std::wstring Text() const;
    };

    struct Card {
        std::string version;  // as the card says ("2.1", "3.0", "4.0"), empty when it does not
        std::vector<Property> properties;
        // The first property of the name (upper case); null when none.
        const Property* Find(const char* name) const;
    };

    explicit VCardReader(HANDLE file);
    VCardReader(const VCardReader&) = delete;
    VCardReader& operator=(const VCardReader&) = delete;

    // Goes to the start of the file (after a byte-order mark). False when it cannot be read.
    bool Begin();
    Result Next(Card& card);
    // How many property lines of the last card were skipped for their size.
    size_t SkippedLarge() const { return m_skippedLarge; }

    // Whether the file begins with "BEGIN:VCARD" after a byte-order mark and blank lines; the
    // file position is left at the start.
    static bool IsVCardFile(HANDLE file);
    // The components of a value split at the separators that no backslash escapes, each
    // unescaped.
    static std::vector<std::wstring> Split(const std::wstring& value, wchar_t separator);
    // "\n" and "\N" are a line break, "\," "\;" "\:" "\\" the character; any other backslash
    // stays (2.1 files hold paths).
    static std::wstring Unescape(const std::wstring& value);

private:
    static constexpr size_t kBlockSize = 64 * 1024;

    // The next byte, reading a block when needed; -1 at the end or on a read error.
    int PeekByte();
    // Reads the next block of the file into m_block (as UTF-8 for a UTF-16 file).
    void FillBlock();
    // Appends one physical line (without its end) to line, up to limit bytes; the rest of a longer
    // line is read and dropped (cut is set). False at the end of the file.
    bool ReadPhysical(std::string& line, bool& cut);
    // One unfolded line; false at the end of the file.
    bool ReadLogical(std::string& line, bool& cut);
    // Reads on past the lines of a 2.1 base64 value that are not indented.
    void SkipBase64Lines();

    enum class Utf16 { None, LittleEndian, BigEndian };

    HANDLE m_file;
    Utf16 m_utf16 = Utf16::None;
    std::string m_carry;  // bytes of a UTF-16 character the block cut
    std::string m_block;
    size_t m_pos = 0;
    bool m_eof = false;
    bool m_readError = false;
    bool m_notText = false;
    bool m_version21 = false;  // of the card being read: its folds keep the blank
    std::string m_pending;     // a line read ahead and given back
    bool m_hasPending = false;
    size_t m_skippedLarge = 0;
};
