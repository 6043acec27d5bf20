/*
 * Turns the bytes of a vCard file into cards of parsed properties, one card per call of Next.
 * Begin must come first: it rewinds the file and settles the encoding. From there FillBlock loads
 * blocks, ReadPhysical cuts lines out of them, ReadLogical joins folds and soft breaks, ParseLine
 * splits the result, and Next follows BEGIN, END and nesting. These steps share the block and its
 * position, one pending line and the flags for end, read error and control bytes, which Next turns
 * into results. Values stay bytes until Property::Text decodes them; Split and Unescape work on
 * the decoded text.
 */
#include "VCardReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Utf8Checker.h"

namespace {

// Changes ASCII letters alone, whatever the locale, so the bytes of a multi-byte character pass
// through untouched.
char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

std::string UpperCase(std::string text) {
    for (char& ch : text) ch = Upper(ch);
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Without this return, npos would reach substr as a start position, which throws.
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool SameText(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// Bytes that no text holds: a file with them is a binary file that happens to begin like a card.
// Form feed, escape and the end-of-file mark (Ctrl+Z) of old programs are text.
bool IsControl(unsigned char byte) {
    // CR and LF would match too, but ReadPhysical stops at them before asking. Zero matches, so
    // ASCII text in UTF-16 without its mark ends as NotText.
    return byte < 0x20 && byte != '\t' && byte != 0x0C && byte != 0x1A && byte != 0x1B;
}

// What the bare words of 2.1 name besides types.
bool IsEncodingWord(const std::string& word) {
    return word == "QUOTED-PRINTABLE" || word == "BASE64" || word == "B" || word == "8BIT" || word == "7BIT";
}

// Pictures, sounds and keys: the values a card may carry in any size, which nothing here uses.
bool IsLargeByNature(const VCardReader::Property& property) {
    const std::string& name = property.name;
    // The name is enough for these four; another property counts as large when its encoding is
    // base64, in either spelling. Next drops such a property even when it is short.
    if (name == "PHOTO" || name == "LOGO" || name == "SOUND" || name == "KEY") return true;
    const std::string encoding = UpperCase(property.Parameter("ENCODING"));
    return encoding == "B" || encoding == "BASE64";
}

// The property of one unfolded line: false when the line is no property (no colon, or a name
// of characters no name has).
bool ParseLine(const std::string& line, VCardReader::Property& property) {
    // The head ends at the first colon outside double quotes.
    size_t colon = std::string::npos;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // A quote that is opened and not closed hides the colons after it, so such a line also ends
    // here and Next passes over it.
    if (colon == std::string::npos) return false;
    property.value = line.substr(colon + 1);
    std::vector<std::string> items;
    std::string item;
    quoted = false;
    for (size_t i = 0; i < colon; ++i) {
        const char ch = line[i];
        if (ch == '"') quoted = !quoted;
        if (ch == ';' && !quoted) {
            items.push_back(item);
            item.clear();
        } else {
            // Quotes stay in the item for now; they are stripped from parameter values further
            // down.
            item += ch;
        }
    }
    // The last item has no semicolon behind it. Pushing it here also guarantees that front() below
    // has an element.
    items.push_back(item);
    std::string name = Trimmed(items.front());
    // The last dot parts group and name: item1.TEL gives group item1 and name TEL.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        property.group = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    if (name.empty()) return false;
    // Keeps out stray text that happens to hold a colon: a space inside the name, for one, fails
    // the test.
    for (char ch : name)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
              ch == '_'))
            return false;
    property.name = UpperCase(name);
    for (size_t i = 1; i < items.size(); ++i) {
        const std::string parameter = Trimmed(items[i]);
        if (parameter.empty()) continue;
        const size_t equals = parameter.find('=');
        if (equals == std::string::npos) {
            const std::string word = UpperCase(parameter);
            // TEL;WORK;FAX yields TYPE=WORK and TYPE=FAX, while NOTE;BASE64 yields
            // ENCODING=BASE64, so later lookups need not know which form the card used.
            property.parameters.emplace_back(IsEncodingWord(word) ? "ENCODING" : "TYPE", word);
            continue;
        }
        std::string value = Trimmed(parameter.substr(equals + 1));
        std::string unquoted;
        for (char ch : value)
            if (ch != '"') unquoted += ch;
        // Parameter and HasType compare names exactly, so they must be stored in upper case.
        property.parameters.emplace_back(UpperCase(Trimmed(parameter.substr(0, equals))), unquoted);
    }
    return true;
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// Soft line breaks are gone by now (the lines were joined); "=XX" is a byte, any other "=" stays.
std::string DecodeQuotedPrintable(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
            // Positions past the end count as no digit, so a cut =4 at the end of the text is
            // copied as it stands. A whole pair such as =41 becomes 4 * 16 + 1 = 65, the letter A.
            const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return bytes;
}

// The code page of a CHARSET name; 0 when it is not known.
UINT CodePageOf(const std::string& charset) {
    const std::string name = UpperCase(Trimmed(charset));
    if (name.empty()) return 0;
    if (name == "UTF-8" || name == "UTF8" || name == "US-ASCII" || name == "ASCII") return CP_UTF8;
    if (name == "LATIN1" || name == "ISO_8859-1") return 28591;
    if (name.rfind("ISO-8859-", 0) == 0) {
        const int part = std::atoi(name.c_str() + 9);
        // ISO-8859-15 gives 28590 + 15 = 28605. A part outside the range falls through to the 0 at
        // the end.
        if (part >= 1 && part <= 15) return static_cast<UINT>(28590 + part);
    }
    // The number is taken as written, so WINDOWS-1252 gives 1252; Text asks Windows whether the
    // page exists before using it. A name without digits gives 0, the same as unknown.
    if (name.rfind("WINDOWS-", 0) == 0) return static_cast<UINT>(std::atoi(name.c_str() + 8));
    if (name.rfind("CP", 0) == 0) return static_cast<UINT>(std::atoi(name.c_str() + 2));
    if (name == "SHIFT_JIS" || name == "SHIFT-JIS") return 932;
    if (name == "GB2312" || name == "GBK") return 936;
    if (name == "BIG5") return 950;
    if (name == "KOI8-R") return 20866;
    return 0;
}

std::wstring Decode(const std::string& bytes, UINT codePage) {
    // MultiByteToWideChar fails on a length of zero, so empty input is answered here. An empty
    // result for bytes that are not empty therefore means failure, which Text uses to fall back.
    if (bytes.empty()) return std::wstring();
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring text(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

bool IsUtf8(const std::string& bytes) {
    Utf8Checker checker;
    for (char ch : bytes)
        if (!checker.Take(static_cast<uint8_t>(ch))) return false;
    return checker.Complete();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Properties and cards

std::string VCardReader::Property::Parameter(const char* name) const {
    for (const auto& [key, value] : parameters)
        if (key == name) return value;
    return std::string();
}

bool VCardReader::Property::HasType(const char* type) const {
    for (const auto& [key, value] : parameters) {
        if (key != "TYPE") continue;
        size_t start = 0;
        while (start <= value.size()) {
            // When no comma is left, min turns npos into the end of the value; otherwise end + 1
            // would wrap to 0 and the loop would not end. For work,fax the pieces run from 0 to 4
            // and from 5 to 8, then start is 9.
            const size_t end = std::min(value.find(',', start), value.size());
            if (SameText(Trimmed(value.substr(start, end - start)), type)) return true;
            start = end + 1;
        }
    }
    return false;
}

std::wstring VCardReader::Property::Text() const {
    const UINT codePage = CodePageOf(Parameter("CHARSET"));
    // To Windows, 0 means the ANSI code page, so an unknown name must not reach Decode as if it
    // had been found.
    if (codePage != 0 && IsValidCodePage(codePage)) {
        std::wstring text = Decode(value, codePage);
        if (!text.empty() || value.empty()) return text;
    }
    return Decode(value, IsUtf8(value) ? CP_UTF8 : CP_ACP);
}

// The pointer leads into the card's own vector, so it must not be used after properties changes or
// the card is passed to Next again.
const VCardReader::Property* VCardReader::Card::Find(const char* name) const {
    for (const Property& property : properties)
        if (property.name == name) return &property;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Values

std::vector<std::wstring> VCardReader::Split(const std::wstring& value, wchar_t separator) {
    std::vector<std::wstring> parts;
    std::wstring part;
    for (size_t i = 0; i < value.size(); ++i) {
        // The pair is copied with its backslash, so an escaped separator does not split and
        // Unescape still sees the escape: a\;b;c split at semicolons gives a;b and c.
        if (value[i] == L'\\' && i + 1 < value.size()) {
            part += value[i];
            part += value[++i];
        } else if (value[i] == separator) {
            parts.push_back(Unescape(part));
            part.clear();
        } else {
            part += value[i];
        }
    }
    // The last part has no separator behind it, so an empty value gives one empty part.
    parts.push_back(Unescape(part));
    return parts;
}

std::wstring VCardReader::Unescape(const std::wstring& value) {
    std::wstring text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const wchar_t ch = value[i];
        if (ch == L'\\' && i + 1 < value.size()) {
            const wchar_t next = value[i + 1];
            if (next == L'n' || next == L'N') {
                text += L'\n';
                ++i;
                continue;
            }
            if (next == L',' || next == L';' || next == L':' || next == L'\\') {
                text += next;
                // Stepping over the second character keeps it from being read again: two
                // backslashes and an n give one backslash and an n, not a line break.
                ++i;
                continue;
            }
        }
        text += ch;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Lines

VCardReader::VCardReader(HANDLE file) : m_file(file) {}

namespace {

// The UTF-16 units of the bytes as UTF-8; a lone surrogate becomes the replacement character.
std::string Utf8OfUtf16(const char* bytes, size_t units, bool bigEndian) {
    std::wstring text(units, L'\0');
    for (size_t i = 0; i < units; ++i) {
        // The bytes are made unsigned first, as a negative char would spread its sign over the
        // other half. Big-endian 00 42 and little-endian 42 00 both give 0x0042, the letter B.
        const auto first = static_cast<uint8_t>(bytes[2 * i]), second = static_cast<uint8_t>(bytes[2 * i + 1]);
        text[i] = static_cast<wchar_t>(bigEndian ? (first << 8) | second : first | (second << 8));
    }
    if (text.empty()) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(units), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace

bool VCardReader::IsVCardFile(HANDLE file) {
    if (!SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return false;
    // The search covers these 512 bytes; a BEGIN:VCARD behind a longer run of blanks is not seen.
    char start[512] = {};
    DWORD got = 0;
    const bool read = ReadFile(file, start, sizeof(start), &got, nullptr) != FALSE;
    SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
    if (!read) return false;
    std::string text(start, got);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    // The bytes come from the start buffer, past the mark, while text still holds the mark and
    // tells the byte order. The prefix test ensures that got is at least 2.
    if (text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0)
        text = Utf8OfUtf16(start + 2, (got - 2) / 2, text[0] == '\xFE');
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    return SameText(text.substr(first, 11), "BEGIN:VCARD");
}

bool VCardReader::Begin() {
    // A reader can be started again, so what belongs to the former position is dropped, a pending
    // line included. The version flag is reset by Next instead.
    m_block.clear();
    m_carry.clear();
    m_pos = 0;
    m_eof = m_readError = m_notText = m_hasPending = false;
    m_utf16 = Utf16::None;
    if (!SetFilePointerEx(m_file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) return false;
    uint8_t mark[3] = {};
    DWORD got = 0;
    if (!ReadFile(m_file, mark, sizeof(mark), &got, nullptr)) return false;
    // The text starts at 3 after a UTF-8 mark, at 2 after a UTF-16 mark and otherwise at 0, which
    // gives back the bytes just read.
    LARGE_INTEGER start = {};
    if (got >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
        start.QuadPart = 3;
    } else if (got >= 2 && ((mark[0] == 0xFF && mark[1] == 0xFE) || (mark[0] == 0xFE && mark[1] == 0xFF))) {
        // UTF-16 is read on as UTF-8, so that lines, folds and values are the same bytes.
        m_utf16 = mark[0] == 0xFF ? Utf16::LittleEndian : Utf16::BigEndian;
        start.QuadPart = 2;
    }
    return SetFilePointerEx(m_file, start, nullptr, FILE_BEGIN) != FALSE;
}

void VCardReader::FillBlock() {
    m_pos = 0;
    // Bytes held back from the last block go in front of the new ones, so a UTF-16 character cut
    // by the block end is converted in one piece.
    std::string raw = std::move(m_carry);
    m_carry.clear();
    const size_t kept = raw.size();
    raw.resize(kept + kBlockSize);
    DWORD got = 0;
    if (!ReadFile(m_file, raw.data() + kept, static_cast<DWORD>(kBlockSize), &got, nullptr)) {
        m_readError = true;
        got = 0;
    }
    raw.resize(kept + got);
    // A failed read also arrives here with got at 0, so it stops the reader like the end does;
    // m_readError later tells the two apart.
    if (got == 0) m_eof = true;
    if (m_utf16 == Utf16::None) {
        m_block = std::move(raw);
        return;
    }
    // Whole units only; a high surrogate waits for the unit after it.
    size_t whole = raw.size() & ~static_cast<size_t>(1);
    const bool bigEndian = m_utf16 == Utf16::BigEndian;
    if (!m_eof && whole >= 2) {
        // The high half of a unit is its first byte in big-endian order and its last in
        // little-endian. If a block ends after D83D of the pair D83D DE00, that unit moves to the
        // carry.
        const auto high = static_cast<uint8_t>(raw[whole - (bigEndian ? 2 : 1)]);
        if (high >= 0xD8 && high <= 0xDB) whole -= 2;
    }
    // At the end nothing more can arrive, so a lone surrogate is converted as it is and a single
    // odd byte is dropped.
    if (!m_eof) m_carry = raw.substr(whole);
    m_block = Utf8OfUtf16(raw.data(), whole / 2, bigEndian);
}

int VCardReader::PeekByte() {
    // A loop, since a UTF-16 block may hold no more than part of a character and yield nothing
    // yet.
    while (m_pos >= m_block.size()) {
        if (m_eof) return -1;
        FillBlock();
    }
    return static_cast<unsigned char>(m_block[m_pos]);
}

bool VCardReader::ReadPhysical(std::string& line, bool& cut) {
    const auto keep = [&](const char* bytes, size_t count) {
        // Room is worked out from the whole joined line, so one limit spans its folds: with 65,530
        // bytes held, 6 more fit and the rest is dropped.
        const size_t room = line.size() < kMaxLineBytes ? kMaxLineBytes - line.size() : 0;
        if (count > room) cut = true;
        line.append(bytes, std::min(count, room));
    };
    if (m_hasPending) {
        m_hasPending = false;
        keep(m_pending.data(), m_pending.size());
        return true;
    }
    bool any = false;
    for (;;) {
        // A last line without a line end still counts, because any is true once a byte was seen.
        if (PeekByte() < 0) return any;
        any = true;
        const char* start = m_block.data() + m_pos;
        const size_t available = m_block.size() - m_pos;
        size_t i = 0;
        while (i < available && start[i] != '\n' && start[i] != '\r') {
            // Tested before the length limit applies, so control bytes in the dropped part count
            // too.
            if (IsControl(static_cast<unsigned char>(start[i]))) m_notText = true;
            ++i;
        }
        keep(start, i);
        m_pos += i;
        if (i < available) {
            // The byte is copied out because PeekByte may replace the block when CR was its last
            // byte. That look ahead makes a CR LF split between two blocks one line end, not two.
            const char end = m_block[m_pos++];
            if (end == '\r' && PeekByte() == '\n') ++m_pos;
            return true;
        }
    }
}

bool VCardReader::ReadLogical(std::string& line, bool& cut) {
    line.clear();
    cut = false;
    if (!ReadPhysical(line, cut)) return false;
    for (;;) {
        // A quoted-printable value that ends in "=" goes on in the next line, whatever it begins with.
        if (!line.empty() && line.back() == '=') {
            // A base64 value may end in = as well, so the head must name the encoding before the
            // sign is taken for a soft break.
            const size_t colon = line.find(':');
            if (colon != std::string::npos &&
                UpperCase(line.substr(0, colon)).find("QUOTED-PRINTABLE") != std::string::npos) {
                line.pop_back();
                if (!ReadPhysical(line, cut)) return true;
                continue;
            }
        }
        // Peeking leaves the byte unread, so a line that is no continuation stays whole for the
        // next call. NOTE:ab followed by a line of one space and cd becomes NOTE:abcd, or NOTE:ab
        // cd under 2.1.
        const int next = PeekByte();
        if (next != ' ' && next != '\t') return true;
        // 2.1 keeps the blank of a fold; 3.0 and 4.0 drop it.
        if (!m_version21) ++m_pos;
        ReadPhysical(line, cut);
    }
}

void VCardReader::SkipBase64Lines() {
    std::string line;
    for (;;) {
        // ReadPhysical appends, so without this the skipped lines would be handed back in front of
        // the next property.
        line.clear();
        bool cut = false;
        if (!ReadPhysical(line, cut)) return;
        // A blank line ends the value; a line with anything but base64 is the next property.
        if (line.find_first_not_of(" \t") == std::string::npos) return;
        // The colon is missing from this set on purpose of the test: END:VCARD is otherwise all
        // letters and would be swallowed.
        if (line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= \t") !=
            std::string::npos) {
            m_pending = line;
            m_hasPending = true;
            return;
        }
    }
}

VCardReader::Result VCardReader::Next(Card& card) {
    card = Card();
    m_skippedLarge = 0;
    // Until a VERSION line says 2.1, folds are joined by the rule of 3.0 and 4.0.
    m_version21 = false;
    bool inCard = false;
    bool agentFollows = false;  // a 2.1 AGENT of no value: its card comes next, inside this one
    int agentDepth = 0;
    std::string line;
    bool cut = false;
    size_t cardBytes = 0;
    while (ReadLogical(line, cut)) {
        // Asked before the line is used, so binary data ends as NotText and not as a line too
        // long.
        if (m_notText) return Result::NotText;
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        Property property;
        if (!ParseLine(line, property)) continue;
        const bool begin = property.name == "BEGIN" && SameText(Trimmed(property.value), "VCARD");
        const bool end = property.name == "END" && SameText(Trimmed(property.value), "VCARD");
        // Inside an AGENT card the lines just keep the count: BEGIN adds one, END takes one away,
        // and at 0 the outer card goes on. Its properties are not stored.
        if (agentDepth > 0) {
            agentDepth += begin ? 1 : end ? -1 : 0;
            continue;
        }
        if (begin) {
            if (!inCard) {
                inCard = true;
                continue;
            }
            if (!agentFollows) return Result::NestedBegin;
            agentDepth = 1;
            agentFollows = false;
            continue;
        }
        if (!inCard) continue;  // text between cards
        if (end) return Result::Card;
        // Set anew by each property that gets this far, so the leave for a nested BEGIN ends with
        // the next property.
        agentFollows = property.name == "AGENT" && Trimmed(property.value).empty();
        const bool large = IsLargeByNature(property);
        // Storing a cut value would lose data unnoticed, so reading ends here; a large one is
        // dropped in any case.
        if (cut && !large) return Result::LineTooLong;
        if (large) {
            if (cut) ++m_skippedLarge;
            if (m_version21) SkipBase64Lines();
            continue;
        }
        // Takes effect from the next line on, as this one is already unfolded. VERSION is also
        // stored as a property.
        if (property.name == "VERSION") {
            card.version = Trimmed(property.value);
            m_version21 = card.version == "2.1";
        }
        if (SameText(property.Parameter("ENCODING"), "QUOTED-PRINTABLE"))
            property.value = DecodeQuotedPrintable(property.value);
        cardBytes += property.value.size();
        // Tested before storing: 1000 properties fit and the next one fails, while values of
        // exactly kMaxCardBytes still pass.
        if (card.properties.size() >= kMaxProperties || cardBytes > kMaxCardBytes) return Result::CardTooLarge;
        card.properties.push_back(std::move(property));
    }
    // ReadLogical gives false for an error and for the end alike. The error is asked first, or a
    // card it broke off would be called Unterminated.
    if (m_readError) return Result::ReadError;
    // SkipBase64Lines may have met control bytes on its way to the end of the file, with no
    // further line to trigger the test in the loop.
    if (m_notText) return Result::NotText;
    return inCard ? Result::Unterminated : Result::End;
}
