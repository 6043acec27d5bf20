#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CKString.h"

class SecretText;

// A JSON value as the cloud print protocol exchanges them (RFC 8259, UTF-8 on the wire).
class JsonValue {
public:
    enum class Type { Null, Boolean, Number, String, Array, Object };

    // False for anything but one well-formed value (surrounding white space allowed), for invalid
    // UTF-8 and for more than 64 arrays and objects inside one another.
    static bool Parse(const std::string& utf8, JsonValue& value);
    static bool Parse(const char* utf8, size_t size, JsonValue& value);

    // A document may carry a secret (the user's token data): every text it holds is wiped when
    // the value is released.
    JsonValue() = default;
    JsonValue(const JsonValue&) = default;
    JsonValue(JsonValue&&) noexcept = default;
    JsonValue& operator=(const JsonValue&) = default;
    JsonValue& operator=(JsonValue&&) noexcept = default;
    ~JsonValue();

    Type GetType() const { return m_type; }
    bool IsObject() const { return m_type == Type::Object; }
    bool IsArray() const { return m_type == Type::Array; }

    // A member of an object; null when absent or when this is no object.
    const JsonValue* Member(const char* name) const;
    // A member as text: a string as it is, a number as written, true/false; empty otherwise.
    CKString Text(const char* name) const;
    bool Flag(const char* name, bool defaultValue) const;
    // A string member copied straight into a secret text, never through an ordinary string; false
    // when it is absent or no string.
    bool SecretMember(const char* name, SecretText& into) const;
    // The elements of an array (none for other types).
    const std::vector<JsonValue>& Items() const { return m_items; }

    CKString AsText() const;

private:
    friend class JsonParser;
    Type m_type = Type::Null;
    bool m_boolean = false;
    std::string m_number;  // as written
    std::wstring m_string;
    std::vector<JsonValue> m_items;
    std::vector<std::pair<std::string, JsonValue>> m_members;
};

// Builds one JSON object of texts, flags and numbers.
class JsonObjectWriter {
public:
    JsonObjectWriter& Add(const char* name, const CKString& value);
    JsonObjectWriter& Add(const char* name, const wchar_t* value) { return Add(name, CKString(value)); }
    JsonObjectWriter& Add(const char* name, bool value);
    JsonObjectWriter& Add(const char* name, int64_t value);
    // A member whose value is already JSON (an object or array built elsewhere).
    JsonObjectWriter& AddRaw(const char* name, const std::string& json);
    std::string Text() const { return "{" + m_members + "}"; }

private:
    void Name(const char* name);
    std::string m_members;
};

// A JSON string literal, quotes included.
std::string JsonQuote(const std::string& utf8);
std::string JsonQuote(const CKString& text);
