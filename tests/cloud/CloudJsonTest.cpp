// The JSON reader and writer of the cloud protocol: what the service sends is outside input.
#include <gtest/gtest.h>

#include <string>

#include "CloudJson.h"

namespace {

TEST(CloudJson, ReadsTheServiceDocuments) {
    JsonValue document;
    ASSERT_TRUE(JsonValue::Parse(
        " {\"job\":{\"id\":\"j-1\",\"number\":42,\"big\":-1.5e3,\"ok\":true,\"none\":null,"
        "\"name\":\"R\\u00e9sum\\u00e9 \\ud83d\\udda8 \\\"q\\\" \\\\ \\/\\n\",\"raw\":\"\xc3\xa9\"},"
        "\"list\":[1,[],{}]}\r\n",
        document));
    const JsonValue* job = document.Member("job");
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->Text("id"), L"j-1");
    EXPECT_EQ(job->Text("number"), L"42");
    // A number's text is its spelling in the source: -1.5e3 is not turned into -1500.
    EXPECT_EQ(job->Text("big"), L"-1.5e3");
    EXPECT_EQ(job->Text("ok"), L"true");
    EXPECT_TRUE(job->Flag("ok", false));
    EXPECT_FALSE(job->Flag("number", false));  // not a boolean: the default
    EXPECT_EQ(job->Text("none"), L"");
    EXPECT_EQ(job->Text("missing"), L"");
    EXPECT_EQ(job->Text("name"), L"R\u00e9sum\u00e9 \U0001F5A8 \"q\" \\ /\n");
    EXPECT_EQ(job->Text("raw"), L"\u00e9");
    ASSERT_NE(document.Member("list"), nullptr);
    EXPECT_EQ(document.Member("list")->Items().size(), 3u);
    EXPECT_EQ(document.Member("nothing"), nullptr);
}

TEST(CloudJson, RefusesMalformedAndHostileInput) {
    // Inputs with a NUL are built with an explicit length, since a plain literal would end at the
    // NUL and leave the valid "{}" or "[1]". The 65 brackets are one level past the limit, and the
    // runs of 100000 and 50000 check that great depth is refused rather than followed until the
    // stack is used up. Among the byte cases, C0 AF is an overlong "/", ED A0 80 an encoded
    // surrogate and F4 90 80 80 the first value past U+10FFFF.
    const std::string bad[] = {
        "",
        "{",
        "{\"a\":}",
        "{\"a\":1,}",
        "[1 2]",
        "{\"a\":1} extra",
        "\"unterminated",
        "\"control \x01 char\"",
        "\"bad escape \\x\"",
        "\"lone surrogate \\udc00\"",
        "\"high without low \\ud83d\"",
        "\"invalid utf-8 \xc3\x28\"",
        "\"overlong \xc0\xaf\"",
        "01",
        "1.",
        "-",
        "tru",
        "nul",
        std::string(65, '[') + std::string(65, ']'),
        std::string(65, '[') + "1" + std::string(65, ']'),
        std::string(100000, '['),
        std::string(50000, '{') + std::string(50000, '}'),
        std::string("{}\0", 3),
        std::string("[1]\0 ", 5),
        std::string("\"a\0b\"", 5),
        "\"lone high at the end \\ud800\"",
        "\"high then a letter \\ud800\\u0041\"",
        "\"two highs \\ud800\\ud800\"",
        "\"low then high \\udc00\\ud800\"",
        "\"encoded high surrogate \xed\xa0\x80\"",
        "\"encoded low surrogate \xed\xbf\xbf\"",
        "\"encoded pair \xed\xa0\xbd\xed\xb2\xa9\"",
        "\"above U+10FFFF \xf4\x90\x80\x80\"",
        "\"lead byte F5 \xf5\x80\x80\x80\"",
        "\"lead byte F7 \xf7\xbf\xbf\xbf\"",
        "\"five bytes \xf8\x88\x80\x80\x80\"",
        "\"overlong four bytes \xf0\x8f\xbf\xbf\"",
    };
    for (const std::string& text : bad) {
        JsonValue value;
        EXPECT_FALSE(JsonValue::Parse(text, value)) << text.substr(0, 80);
    }
}

// Only arrays and objects count as levels: 64 of them may hold one another, and a plain value
// inside the innermost one is read like any other.
TEST(CloudJson, NestsSixtyFourContainersWhateverTheyHold) {
    const std::string good[] = {
        std::string(64, '[') + std::string(64, ']'),
        std::string(64, '[') + "1" + std::string(64, ']'),
        std::string(64, '[') + "\"text\"" + std::string(64, ']'),
        std::string(63, '[') + "{\"a\":true}" + std::string(63, ']'),
    };
    for (const std::string& text : good) {
        JsonValue value;
        EXPECT_TRUE(JsonValue::Parse(text, value)) << text;
    }
    std::string objects = "1";
    // Wraps from the inside out, so the loop leaves 64 objects around the 1.
    for (int level = 0; level < 64; ++level) objects = "{\"a\":" + objects + "}";
    JsonValue nested;
    ASSERT_TRUE(JsonValue::Parse(objects, nested));
    const JsonValue* inner = &nested;
    // From the outermost object, 63 steps reach the 64th, whose member is the plain value.
    for (int level = 0; level < 63; ++level) inner = inner->Member("a");
    EXPECT_EQ(inner->Text("a"), L"1");
    JsonValue tooDeep;
    // One more object makes 65 levels.
    EXPECT_FALSE(JsonValue::Parse("{\"a\":" + objects + "}", tooDeep));
}

TEST(CloudJson, ReadsTheHighestCodePointAndPairs) {
    JsonValue value;
    // U+10FFFF comes once as UTF-8 and once as the pair dbff dfff. U+FFFF is a noncharacter but
    // can still be encoded, so it is accepted.
    ASSERT_TRUE(JsonValue::Parse("[\"\xf4\x8f\xbf\xbf\", \"\\udbff\\udfff\", \"\xef\xbf\xbf\"]", value));
    ASSERT_EQ(value.Items().size(), 3u);
    EXPECT_EQ(value.Items()[0].AsText(), L"\U0010FFFF");
    EXPECT_EQ(value.Items()[1].AsText(), L"\U0010FFFF");
    EXPECT_EQ(value.Items()[2].AsText(), L"\uFFFF");
}

TEST(CloudJson, WritesObjectsThatReadBack) {
    CKString tricky = L"quote \" backslash \\ newline \n tab \t bell \a unicode \u05e9\U0001F5A8";
    std::string text = JsonObjectWriter()
                           .Add("text", tricky)
                           .Add("flag", true)
                           .Add("number", static_cast<int64_t>(-7))
                           .AddRaw("inner", JsonObjectWriter().Add("x", L"y").Text())
                           .Text();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\a'), std::string::npos);
    JsonValue document;
    ASSERT_TRUE(JsonValue::Parse(text, document)) << text;
    EXPECT_EQ(document.Text("text"), tricky);
    EXPECT_TRUE(document.Flag("flag", false));
    EXPECT_EQ(document.Text("number"), L"-7");
    // AddRaw puts the inner text in unquoted, so it reads back as an object, not as a string.
    ASSERT_NE(document.Member("inner"), nullptr);
    EXPECT_EQ(document.Member("inner")->Text("x"), L"y");
}

}  // namespace
