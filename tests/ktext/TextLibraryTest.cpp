// The text libraries as built: every id present in both languages, formats that take exactly the
// arguments the code passes, and complete Hebrew texts.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ResourceLoader.h"
#include "TextLibraryFiles.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

namespace {

// Texts that are the same in every language: character sets the code checks values against, the
// window class name that also names a registry key, the search wildcard and the empty-field mark.
const std::set<UINT> kLanguageNeutral = {
    TextId::AllowedFaxCharacters, TextId::AllowedMailboxCharacters, TextId::WindowClassName,
    TextId::SearchBoxStartText,   TextId::MemberSearchStartText,    TextId::RequiredFieldPlaceholder,
    TextId::EncodingUtf8,
};

// Counts U+05D0 to U+05EA, the letters alef to tav. One of them is enough; vowel points and Hebrew
// punctuation lie outside the range, and an empty text gives false.
bool HasHebrewLetter(const CKString& text) {
    return std::any_of(text.Std().begin(), text.Std().end(),
                       [](wchar_t ch) { return ch >= 0x05D0 && ch <= 0x05EA; });
}

// Every text of a module's string tables by id, and the languages the tables are in.
struct StringTables {
    std::map<UINT, std::wstring> texts;
    std::set<WORD> languages;
};

// Called by EnumResourceLanguagesW for one language of one string block; param carries the
// StringTables to fill. It returns TRUE even for a block it can't load, so the enumeration goes
// on.
BOOL CALLBACK CollectLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param) {
    auto* tables = reinterpret_cast<StringTables*>(param);
    tables->languages.insert(language);
    HRSRC found = FindResourceExW(module, type, name, language);
    const WORD* words = found ? static_cast<const WORD*>(LockResource(LoadResource(module, found))) : nullptr;
    if (!words) return TRUE;
    DWORD size = SizeofResource(module, found) / sizeof(WORD);
    // A string block holds 16 consecutive ids and its name is a number counted from 1, passed in
    // the pointer itself: block 7 holds ids (7 - 1) * 16 = 96 to 111.
    UINT firstId = (static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)) - 1) * 16;
    DWORD at = 0;
    // Each slot is a length word followed by that many characters, with no terminating null. An id
    // without a text still takes its length word of 0, so index must advance for empty slots too.
    for (UINT index = 0; index < 16 && at < size; ++index) {
        DWORD length = words[at++];
        // Empty slots are not recorded, so texts holds just the ids that have a text. Had a module
        // two languages, the later one would overwrite the same id; the languages set shows that
        // case.
        if (length > 0)
            tables->texts[firstId + index].assign(reinterpret_cast<const wchar_t*>(words + at), length);
        at += length;
    }
    return TRUE;
}

BOOL CALLBACK CollectBlock(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
    EnumResourceLanguagesW(module, type, name, CollectLanguage, param);
    return TRUE;
}

// Both enumerations finish before EnumResourceNamesW returns, so handing the callbacks the address
// of a local is sound. A module without string tables gives empty collections.
StringTables ReadStringTables(HMODULE module) {
    StringTables tables;
    EnumResourceNamesW(module, RT_STRING, CollectBlock, reinterpret_cast<LONG_PTR>(&tables));
    return tables;
}

struct Language {
    const wchar_t* name;
    WORD languageId;
    bool rightToLeft;
};

// GoogleTest finds this by argument-dependent lookup and prints the language name as the
// parameter, in place of the raw bytes of the struct.
void PrintTo(const Language& language, std::ostream* out) { *out << CKString(language.name).GetAsUtf8(); }

const Language kLanguages[] = {
    {L"en-US", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), false},
    {L"he-IL", MAKELANGID(LANG_HEBREW, SUBLANG_HEBREW_ISRAEL), true},
};

class TextLibraryTest : public ::testing::TestWithParam<Language> {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a loaded
    // library.
    void SetUp() override {
        path_ = TextLibraryPath(GetParam().name);
        ASSERT_TRUE(loader_.LoadDll(path_)) << path_.GetAsUtf8();
    }

    CKString Text(UINT id) const { return loader_.LoadStringW(id); }

    CKString path_;
    ResourceLoader loader_;
};

TEST_P(TextLibraryTest, IsAStringTableInItsOwnLanguageAndNothingElse) {
    EXPECT_EQ(loader_.IsRightToLeftLanguage(), GetParam().rightToLeft);

    StringTables tables = ReadStringTables(loader_.GetModule());
    // Comparing whole sets also catches a block left in a second language and a module with no
    // string table.
    EXPECT_EQ(tables.languages, std::set<WORD>{GetParam().languageId});

    // Nothing to run: the image has no entry point and imports no library.
    std::ifstream file(path_.GetAsUtf8(), std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image.data());
    // The NT headers must lie inside the bytes read before anything in them is looked at.
    ASSERT_LT(static_cast<size_t>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS64), image.size());
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(image.data() + dos->e_lfanew);
    EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
    EXPECT_EQ(nt->OptionalHeader.AddressOfEntryPoint, 0u);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.Size == 0) return;
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    // The image is read as a plain file, not mapped, so the directory's virtual address has to be
    // turned into a file offset through the section that contains it. With a section at 0x2000
    // stored at 0x600, address 0x2010 is offset 0x610.
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        DWORD rva = imports.VirtualAddress;
        if (rva < section->VirtualAddress || rva >= section->VirtualAddress + section->SizeOfRawData)
            continue;
        size_t at = rva - section->VirtualAddress + section->PointerToRawData;
        ASSERT_LE(at + sizeof(IMAGE_IMPORT_DESCRIPTOR), image.size());
        // An import table ends with a zeroed descriptor. If the first one already names no
        // library, the directory exists but imports nothing.
        EXPECT_EQ(reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image.data() + at)->Name, 0u);
        return;
    }
    ADD_FAILURE() << "import directory outside every section";
}

TEST_P(TextLibraryTest, HoldsExactlyTheKnownIds) {
    StringTables tables = ReadStringTables(loader_.GetModule());
    // Checks both directions: each known id must have a text, and below, each stored text must
    // have a known id.
    for (UINT id : TextId::All) {
        EXPECT_FALSE(Text(id).IsBlank()) << "id " << id;
        EXPECT_EQ(tables.texts.count(id), 1u) << "id " << id;
    }
    std::set<UINT> known(std::begin(TextId::All), std::end(TextId::All));
    for (const auto& [id, text] : tables.texts)
        EXPECT_EQ(known.count(id), 1u) << "text without an id: " << id;
}

TEST_P(TextLibraryTest, FormatsTakeExactlyTheArgumentsOfTheirSignature) {
    for (UINT id : TextId::All) {
        const char* signature = TextArgumentSignature(id);
        EXPECT_EQ(PrintfConversions(Text(id).Std()), signature ? signature : "") << "id " << id;
        if (!signature) {
            // PrintfConversions gives nothing for "%%", so the comparison above would let it
            // through. A text without a signature may not hold a percent sign at all.
            EXPECT_EQ(Text(id).Find(L'%'), -1) << "id " << id;
        }
    }
}

TEST_P(TextLibraryTest, CharacterSetsMeanTheSameInSetNotationAndLiterally) {
    for (UINT id : {TextId::AllowedFaxCharacters, TextId::AllowedMailboxCharacters}) {
        std::wstring set = Text(id).Std();
        // Both readers keep the low 8 bits only, so U+0130 would pass as the digit 0 (0x30).
        // Restricting the text to printable ASCII rules out such folding.
        EXPECT_TRUE(std::all_of(set.begin(), set.end(), [](wchar_t ch) { return ch >= 0x20 && ch < 0x7F; }))
            << "id " << id;
        // A dash between two characters makes the sets differ: "+-/" read as a range also admits
        // the comma and the full stop, which the literal reading lacks.
        EXPECT_EQ(ReadSetNotation(set), ReadLiterally(set)) << "id " << id;
        for (wchar_t digit = L'0'; digit <= L'9'; ++digit) EXPECT_NE(set.find(digit), std::wstring::npos);
    }
}

TEST_P(TextLibraryTest, EmptyFieldMarkSurvivesTheFieldFilters) {
    // The mark stands in the name, group name and fax number fields; the filters drop (with a beep)
    // what a field does not allow when it loses the focus, so the mark must pass all of them.
    std::wstring mark = Text(TextId::RequiredFieldPlaceholder).Std();
    std::set<unsigned char> fax = ReadSetNotation(Text(TextId::AllowedFaxCharacters).Std());
    // An empty mark would pass this loop unchecked; HoldsExactlyTheKnownIds is the test that
    // refuses a blank one.
    for (wchar_t ch : mark) {
        EXPECT_EQ(fax.count(static_cast<unsigned char>(ch)), 1u) << static_cast<int>(ch);
        EXPECT_EQ(std::wstring(L"|[]").find(ch), std::wstring::npos);
    }
}

TEST_P(TextLibraryTest, ImportFieldLabelsAreDistinct) {
    // Import and export find a field by its label.
    std::set<std::wstring> labels;
    for (UINT id : {TextId::FieldName, TextId::FieldFirstName, TextId::FieldLastName,
                    TextId::FieldOrganization, TextId::FieldFaxNumber, TextId::FieldPhoneNumber,
                    TextId::FieldEmailAddress, TextId::FieldMailbox}) {
        // insert reports false for a label already present, so the id shown is the later one of
        // the clashing pair.
        EXPECT_TRUE(labels.insert(Text(id).Std()).second) << "id " << id;
    }
}

TEST_P(TextLibraryTest, WindowClassNameCanNameARegistryKey) {
    CKString name = Text(TextId::WindowClassName);
    // A backslash would split the name into nested keys, and a registry key name is limited to 255
    // characters.
    EXPECT_EQ(name.Find(L'\\'), -1);
    EXPECT_LT(name.GetLength(), 256);
}

// GoogleTest wants unique test name suffixes without hyphens, so "en-US" can't serve as one. A
// further language needs a name of its own here.
INSTANTIATE_TEST_SUITE_P(Languages, TextLibraryTest, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return info.param.rightToLeft ? "Hebrew" : "English"; });

TEST(TextLibraries, HebrewIsFullyTranslated) {
    ResourceLoader english;
    ResourceLoader hebrew;
    ASSERT_TRUE(english.LoadDll(TextLibraryPath(L"en-US")));
    ASSERT_TRUE(hebrew.LoadDll(TextLibraryPath(L"he-IL")));
    for (UINT id : TextId::All) {
        CKString en = english.LoadStringW(id);
        CKString he = hebrew.LoadStringW(id);
        EXPECT_FALSE(HasHebrewLetter(en)) << "id " << id;
        // Neutral texts must match the English exactly; for the others a single Hebrew letter
        // counts as translated.
        if (kLanguageNeutral.count(id)) {
            EXPECT_EQ(he, en) << "id " << id;
        } else {
            EXPECT_TRUE(HasHebrewLetter(he)) << "id " << id << ": " << he.GetAsUtf8();
        }
    }
}

TEST(TextIds, AreUnique) {
    std::set<UINT> ids(std::begin(TextId::All), std::end(TextId::All));
    // A set drops duplicates, so a repeated id makes it smaller than the array.
    EXPECT_EQ(ids.size(), std::size(TextId::All));
}

}  // namespace
