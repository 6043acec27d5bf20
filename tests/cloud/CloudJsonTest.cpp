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
    };
    for (const std::string& text : bad) {
        JsonValue value;
        EXPECT_FALSE(JsonValue::Parse(text, value)) << text;
    }
    JsonValue deep;
    EXPECT_TRUE(JsonValue::Parse(std::string(60, '[') + std::string(60, ']'), deep));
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
    ASSERT_NE(document.Member("inner"), nullptr);
    EXPECT_EQ(document.Member("inner")->Text("x"), L"y");
}

}  // namespace
