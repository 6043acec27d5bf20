// FormatText refuses, when it compiles, arguments that do not fit a text's signature, and formats
// the real texts of both languages.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "ResourceLoader.h"
#include "TextLibraryFiles.h"
#include "TextResourceLoader.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

namespace {

// The table itself: known ids only, each once, signatures made of the three letters.
constexpr bool FormatTableIsSound() {
    // Each index is compared only with the ones after it, so a pair is checked once and an entry
    // never meets itself.
    for (size_t i = 0; i < std::size(TextFormats); ++i) {
        if (std::find(std::begin(TextId::All), std::end(TextId::All), TextFormats[i].id) ==
            std::end(TextId::All))
            return false;
        for (size_t j = i + 1; j < std::size(TextFormats); ++j)
            if (TextFormats[i].id == TextFormats[j].id) return false;
        const char* letter = TextFormats[i].signature;
        // A text without arguments has to stay out of the table rather than stand in it with an
        // empty signature; its lookup then gives a null pointer.
        if (*letter == '\0') return false;
        for (; *letter != '\0'; ++letter)
            if (*letter != 's' && *letter != 'u' && *letter != 'd') return false;
    }
    return true;
}
// Evaluated while compiling, so a bad entry stops the build and the function may use only what a
// constant expression allows.
static_assert(FormatTableIsSound());

// Texts and numbers as the code passes them.
static_assert(TextArgumentsMatch<TextId::OpenFailureMessage, CKString>);
static_assert(TextArgumentsMatch<TextId::OpenFailureMessage, const CKString&>);
static_assert(TextArgumentsMatch<TextId::OpenFailureMessage, const wchar_t*>);
// The type a literal of eight characters has when it is taken by reference: the ninth element is
// its terminating null.
static_assert(TextArgumentsMatch<TextId::OpenFailureMessage, const wchar_t (&)[9]>);
static_assert(TextArgumentsMatch<TextId::EntryExistsMessage, CKString&, const wchar_t*>);
// DWORD is unsigned long, a type distinct from unsigned int though both have 32 bits on Windows;
// either has to fit an unsigned conversion.
static_assert(TextArgumentsMatch<TextId::ImportSummary, unsigned int, DWORD>);
// A narrower unsigned number is fine: 0 to 65535 keeps its value when it is widened for a variadic
// call.
static_assert(TextArgumentsMatch<TextId::PhoneBookFullMessage, uint16_t>);
static_assert(TextArgumentsMatch<TextId::FailureSource, CKString, unsigned>);

// Wrong count, order, kind, signedness or width.
static_assert(!TextArgumentsMatch<TextId::OpenFailureMessage>);
static_assert(!TextArgumentsMatch<TextId::OpenFailureMessage, CKString, CKString>);
static_assert(!TextArgumentsMatch<TextId::EntryExistsMessage, CKString>);
// The same two types as accepted above, swapped: a number read as a text pointer would be followed
// into memory.
static_assert(!TextArgumentsMatch<TextId::FailureSource, unsigned, CKString>);
static_assert(!TextArgumentsMatch<TextId::OpenFailureMessage, int>);
static_assert(!TextArgumentsMatch<TextId::OpenFailureMessage, const char*>);
// A class object, not the pointer a text conversion reads; a caller holding one has to pass its
// characters or a CKString.
static_assert(!TextArgumentsMatch<TextId::OpenFailureMessage, std::wstring>);
// A negative int would come out as a huge number, -1 as 4294967295.
static_assert(!TextArgumentsMatch<TextId::PhoneBookFullMessage, int>);
static_assert(!TextArgumentsMatch<TextId::PhoneBookFullMessage, uint64_t>);
// wchar_t is unsigned and as wide as the accepted uint16_t here, so size and signedness alone
// cannot decide the match.
static_assert(!TextArgumentsMatch<TextId::PhoneBookFullMessage, wchar_t>);
static_assert(!TextArgumentsMatch<TextId::PhoneBookFullMessage, bool>);
static_assert(!TextArgumentsMatch<TextId::PhoneBookFullMessage, const wchar_t*>);

// Texts that are not formats cannot be formatted; the invented group name is the code's own
// "%s%u" around the new-group text, which therefore is no format.
static_assert(!TextArgumentsMatch<TextId::OpenFailureCaption>);
static_assert(TextArgumentSignature(TextId::NewGroup) == nullptr);
static_assert(TextArgumentSignature(TextId::FailureSource)[0] == 's');

// The format with its conversions replaced, in order, by the given values.
std::wstring Substitute(const std::wstring& format, std::initializer_list<std::wstring> values) {
    // Builds the expected text without the formatter under test: "%s: %u" with "A" and "7" gives
    // "A: 7". Exactly one character after each "%" is taken as the conversion, so a format with a
    // width or length modifier would leave its rest in the result.
    std::wstring result;
    auto value = values.begin();
    for (size_t at = 0; at < format.size(); ++at) {
        // A "%" that ends the format has no letter after it and is copied as it stands.
        if (format[at] == L'%' && at + 1 < format.size()) {
            ++at;
            if (format[at] == L'%') {
                result += L'%';
            } else if (value != values.end()) {
                // Values are appended without being scanned again, so a "%" inside one stays. A
                // conversion with no value left gives nothing.
                result += *value++;
            }
        } else {
            result += format[at];
        }
    }
    return result;
}

// Runs every test once per language name, with that language's library in its own loader. Expected
// texts are built from the library's own wording, so rewording a text breaks no test.
class FormatTextTest : public ::testing::TestWithParam<const wchar_t*> {
protected:
    void SetUp() override { ASSERT_TRUE(loader_.LoadDll(TextLibraryPath(GetParam()))); }
    std::wstring Text(UINT id) const { return loader_.LoadStringW(id).Std(); }
    ResourceLoader loader_;
};

TEST_P(FormatTextTest, FormatsTextsAndNumbersFromALibraryObject) {
    CKString path(L"C:\\Books\\100% Kunden.kpb2");  // a "%" in a value is not a conversion
    EXPECT_EQ(FormatText<TextId::OpenFailureMessage>(loader_, path).Std(),
              Substitute(Text(TextId::OpenFailureMessage), {path.Std()}));

    EXPECT_EQ(
        FormatText<TextId::EntryExistsMessage>(loader_, L"Dana Levi", CKString(L"+972 3 555-0100")).Std(),
        Substitute(Text(TextId::EntryExistsMessage), {L"Dana Levi", L"+972 3 555-0100"}));

    DWORD notImported = 7;
    // 4294967295 is the largest 32-bit unsigned value; a signed conversion would print it as -1.
    EXPECT_EQ(FormatText<TextId::ImportSummary>(loader_, notImported, 4294967295u).Std(),
              Substitute(Text(TextId::ImportSummary), {L"7", L"4294967295"}));

    EXPECT_EQ(FormatText<TextId::FailureSource>(loader_, L"korviacloudprint", 176u).Std(),
              Substitute(Text(TextId::FailureSource), {L"korviacloudprint", L"176"}));
}

TEST_P(FormatTextTest, FormatsFromTheProcessTextLibrary) {
    // The calls below name no loader and read the process-wide library, which therefore has to be
    // set first.
    ASSERT_TRUE(TextResourceLoader::Initialize(TextLibraryPath(GetParam()), true));
    EXPECT_EQ(FormatText<TextId::PhoneBookFullMessage>(2500u).Std(),
              Substitute(Text(TextId::PhoneBookFullMessage), {L"2500"}));
    // The argument is itself a text of the library, handed on directly as the temporary the loader
    // returns.
    EXPECT_EQ(FormatText<TextId::CloudSuccessCaption>(TextResourceLoader::LoadStringW(TextId::CloudPrintName))
                  .Std(),
              Substitute(Text(TextId::CloudSuccessCaption), {Text(TextId::CloudPrintName)}));
    TextResourceLoader::Uninitialize();
}

INSTANTIATE_TEST_SUITE_P(Languages, FormatTextTest, ::testing::Values(L"en-US", L"he-IL"),
                         [](const auto& info) {
                             // Test names may not contain the hyphen of "en-US", hence the plain
                             // words. The wstring makes the comparison one of characters, not of
                             // pointers.
                             return std::wstring(info.param) == L"he-IL" ? "Hebrew" : "English";
                         });

}  // namespace
