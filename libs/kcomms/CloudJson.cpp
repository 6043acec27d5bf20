/*
 * Reads JSON text into a tree of JsonValue objects and writes JSON objects as text. JsonParser
 * walks the bytes once by recursive descent with a single position, and each parse method leaves
 * that position just after what it consumed. The first error ends the whole parse, and
 * JsonValue::Parse then discards the partial tree. Strings are decoded to UTF-8 first and then
 * converted to UTF-16, and buffers that held their text are passed to WipeStorage. Lookups go by
 * member name, while JsonObjectWriter builds its members in the order they are added.
 */
#include "CloudJson.h"

#include <windows.h>

#include <cstring>

#include "SecretText.h"

namespace {

// Bounds the recursion, and with it the stack used by hostile or broken input: 64 nested arrays
// parse, and the 65th is refused at depth 64.
constexpr int kDeepestNesting = 64;

// Expects a code point up to 0x10FFFF that is not a surrogate, which ParseString ensures. 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Strict UTF-8 to UTF-16; false for invalid sequences. The result is sized once, so no copy of
// the text is left behind in a block given back while it grows.
bool Utf8ToWide(const std::string& utf8, std::wstring& wide) {
    wide.clear();
    // MultiByteToWideChar treats a length of zero as an error, so the empty text is answered here.
    if (utf8.empty()) return true;
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                     static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) return false;
    wide.resize(length);
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                               wide.data(), length) == length;
}

}  // namespace

class JsonParser {
public:
    JsonParser(const char* text, size_t size) : m_text(text), m_size(size), m_at(0) {}

    // The text must hold exactly one value: anything but white space after it, as in "1 2", is a
    // failure.
    bool ParseDocument(JsonValue& value) {
        SkipSpace();
        if (!ParseValue(value, 0)) return false;
        SkipSpace();
        return m_at == m_size;
    }

private:
    bool AtEnd() const { return m_at >= m_size; }
    // The '\0' at the end matches no token, so the callers need no end test of their own. A real
    // NUL byte in the text matches none either and makes the parse fail.
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }

    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++m_at;
    }

    // Moves the position only on a match. What follows the word is not examined here: in "truex"
    // the leftover "x" fails in the caller.
    bool Literal(const char* word) {
        size_t length = std::strlen(word);
        if (m_size - m_at < length || std::memcmp(m_text + m_at, word, length) != 0) return false;
        m_at += length;
        return true;
    }

    // depth: the arrays and objects around the value. Only a container counts as a level: a
    // plain value inside the deepest allowed container is read.
    bool ParseValue(JsonValue& value, int depth) {
        switch (Peek()) {
            case '{':
                if (depth >= kDeepestNesting) return false;
                return ParseObject(value, depth);
            case '[':
                if (depth >= kDeepestNesting) return false;
                return ParseArray(value, depth);
            case '"': {
                std::string utf8;
                bool ok = ParseString(utf8) && Utf8ToWide(utf8, value.m_string);
                WipeStorage(utf8);
                if (!ok) return false;
                value.m_type = JsonValue::Type::String;
                return true;
            }
            // The type is set before the word is checked; on a mismatch the failure travels up and
            // JsonValue::Parse discards the value.
            case 't':
                value.m_type = JsonValue::Type::Boolean;
                value.m_boolean = true;
                return Literal("true");
            case 'f':
                value.m_type = JsonValue::Type::Boolean;
                value.m_boolean = false;
                return Literal("false");
            case 'n':
                value.m_type = JsonValue::Type::Null;
                return Literal("null");
            default:
                return ParseNumber(value);
        }
    }

    // After a comma the loop demands another name, so a trailing comma is refused. Repeated names
    // are all kept, in the order of the text.
    bool ParseObject(JsonValue& value, int depth) {
        value.m_type = JsonValue::Type::Object;
        ++m_at;
        SkipSpace();
        if (Peek() == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            SkipSpace();
            std::string name;
            if (Peek() != '"' || !ParseString(name)) return false;
            // Names stay in UTF-8; the conversion serves only to reject invalid sequences.
            std::wstring check;
            bool valid = Utf8ToWide(name, check);
            WipeStorage(check);
            if (!valid) return false;
            SkipSpace();
            if (Peek() != ':') return false;
            ++m_at;
            SkipSpace();
            JsonValue member;
            if (!ParseValue(member, depth + 1)) return false;
            value.m_members.emplace_back(std::move(name), std::move(member));
            SkipSpace();
            if (Peek() == ',') {
                ++m_at;
                continue;
            }
            if (Peek() != '}') return false;
            ++m_at;
            return true;
        }
    }

    // A trailing comma fails here too, because ParseValue finds "]" where an item must start.
    bool ParseArray(JsonValue& value, int depth) {
        value.m_type = JsonValue::Type::Array;
        ++m_at;
        SkipSpace();
        if (Peek() == ']') {
            ++m_at;
            return true;
        }
        for (;;) {
            SkipSpace();
            JsonValue item;
            if (!ParseValue(item, depth + 1)) return false;
            value.m_items.push_back(std::move(item));
            SkipSpace();
            if (Peek() == ',') {
                ++m_at;
                continue;
            }
            if (Peek() != ']') return false;
            ++m_at;
            return true;
        }
    }

    // Builds the value one digit at a time: "20AC" goes through 0x2, 0x20 and 0x20A to 0x20AC. The
    // position is not restored on failure, which is fine because the parse ends there.
    bool ParseHex4(uint32_t& unit) {
        if (m_size - m_at < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            char c = m_text[m_at++];
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= c - '0';
            else if (c >= 'a' && c <= 'f')
                unit |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                unit |= c - 'A' + 10;
            else
                return false;
        }
        return true;
    }

    // The bytes up to the closing quote: no string decodes to more, so the text is read into a
    // block of that size that never has to grow (and leave a copy behind).
    size_t RawStringLength() const {
        // Starts at the opening quote and steps over a backslash together with the next byte, so
        // an escaped quote does not end the scan. That step can pass the end of the text, hence
        // the limit in the result.
        size_t at = m_at + 1;
        while (at < m_size && m_text[at] != '"') at += m_text[at] == '\\' ? 2 : 1;
        return (at < m_size ? at : m_size) - m_at;
    }

    // The string's bytes as UTF-8 (checked by the caller).
    bool ParseString(std::string& out) {
        out.reserve(RawStringLength());
        ++m_at;  // opening quote
        for (;;) {
            if (AtEnd()) return false;
            unsigned char c = static_cast<unsigned char>(m_text[m_at++]);
            if (c == '"') return true;
            // JSON requires control characters inside a string to be escaped, so a raw line break
            // is an error.
            if (c < 0x20) return false;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (AtEnd()) return false;
            char escape = m_text[m_at++];
            switch (escape) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t unit = 0;
                    if (!ParseHex4(unit)) return false;
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        uint32_t low = 0;
                        if (!Literal("\\u") || !ParseHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        return false;  // a lone low surrogate
                    }
                    AppendUtf8(out, unit);
                    break;
                }
                default:
                    return false;
            }
        }
    }

    // Checks the JSON grammar but converts nothing, so long numbers lose no digits and no range
    // limit applies.
    bool ParseNumber(JsonValue& value) {
        size_t start = m_at;
        if (Peek() == '-') ++m_at;
        // A leading zero stands alone: "012" ends after the "0", and the caller then fails on the
        // "1".
        if (Peek() == '0') {
            ++m_at;
        } else if (Peek() >= '1' && Peek() <= '9') {
            while (Peek() >= '0' && Peek() <= '9') ++m_at;
        } else {
            return false;
        }
        if (Peek() == '.') {
            ++m_at;
            if (!(Peek() >= '0' && Peek() <= '9')) return false;
            while (Peek() >= '0' && Peek() <= '9') ++m_at;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_at;
            if (Peek() == '+' || Peek() == '-') ++m_at;
            if (!(Peek() >= '0' && Peek() <= '9')) return false;
            while (Peek() >= '0' && Peek() <= '9') ++m_at;
        }
        value.m_type = JsonValue::Type::Number;
        value.m_number.assign(m_text + start, m_at - start);
        return true;
    }

    const char* m_text;
    size_t m_size;
    size_t m_at;
};

// Covers this value's own text and number; nested items and members do the same in their own
// destructors.
JsonValue::~JsonValue() {
    WipeStorage(m_string);
    WipeStorage(m_number);
}

bool JsonValue::Parse(const std::string& utf8, JsonValue& value) {
    return Parse(utf8.data(), utf8.size(), value);
}

// A null pointer is read as an empty text, which fails. The value is reset before and after a
// failed parse, so callers do not see old or half-read content.
bool JsonValue::Parse(const char* utf8, size_t size, JsonValue& value) {
    value = JsonValue();
    JsonParser parser(utf8 ? utf8 : "", utf8 ? size : 0);
    if (parser.ParseDocument(value)) return true;
    value = JsonValue();
    return false;
}

// Accepts only a string, not a number or boolean, and copies it straight into the secret text
// without an intermediate CKString. On failure the target is left empty; an empty string in the
// document still returns true.
bool JsonValue::SecretMember(const char* name, SecretText& into) const {
    into.Clear();
    const JsonValue* member = Member(name);
    if (!member || member->m_type != Type::String) return false;
    into.Append(member->m_string.data(), member->m_string.size());
    return true;
}

// The comparison is case-sensitive and the first of several equal names wins. The pointer refers
// into this object, so it must not outlive it or a change to its members.
const JsonValue* JsonValue::Member(const char* name) const {
    if (m_type != Type::Object) return nullptr;
    for (const auto& member : m_members)
        if (member.first == name) return &member.second;
    return nullptr;
}

// Numbers come back as they were written, so 1e3 stays "1e3". Null, arrays and objects give an
// empty text, which callers can't tell from an empty string.
CKString JsonValue::AsText() const {
    switch (m_type) {
        case Type::String:
            return CKString(m_string);
        case Type::Number:
            return CKString::FromUtf8(m_number.c_str());
        case Type::Boolean:
            return CKString(m_boolean ? L"true" : L"false");
        default:
            return CKString();
    }
}

CKString JsonValue::Text(const char* name) const {
    const JsonValue* member = Member(name);
    return member ? member->AsText() : CKString();
}

// Does not convert: the string "true" or the number 1 gives the default.
bool JsonValue::Flag(const char* name, bool defaultValue) const {
    const JsonValue* member = Member(name);
    return member && member->m_type == Type::Boolean ? member->m_boolean : defaultValue;
}

// The loop variable is unsigned so that UTF-8 bytes from 0x80 up pass through unchanged; as signed
// values they would fall below 0x20 and be escaped.
std::string JsonQuote(const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    wsprintfA(escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string JsonQuote(const CKString& text) { return JsonQuote(text.GetAsUtf8()); }

// Puts the comma before each member but the first, so a value must follow directly. Adding a as
// true and then b as 2 gives "a":true,"b":2, without the outer braces.
void JsonObjectWriter::Name(const char* name) {
    if (!m_members.empty()) m_members += ',';
    m_members += JsonQuote(std::string(name));
    m_members += ':';
}

JsonObjectWriter& JsonObjectWriter::Add(const char* name, const CKString& value) {
    Name(name);
    m_members += JsonQuote(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Add(const char* name, bool value) {
    Name(name);
    m_members += value ? "true" : "false";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Add(const char* name, int64_t value) {
    Name(name);
    m_members += std::to_string(value);
    return *this;
}

// The text goes in as it is, so it must already be one complete JSON value; an empty text would
// leave the name without a value.
JsonObjectWriter& JsonObjectWriter::AddRaw(const char* name, const std::string& json) {
    Name(name);
    m_members += json;
    return *this;
}
