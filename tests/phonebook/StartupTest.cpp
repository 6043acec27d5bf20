#include <gtest/gtest.h>

#include <string>

#include "RegistryKey.h"
#include "Startup.h"
#include "TestPaths.h"

namespace {

std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

// The option lookup as the fax driver and people rely on it, quirks included.
struct LookupCase {
    const wchar_t* commandLine;
    const wchar_t* option;
    const wchar_t* value;
};

const LookupCase kLookupCases[] = {
    {LR"(-f "C:\Books\main.kpb2")", L"-f", LR"(C:\Books\main.kpb2)"},
    {LR"(-f "C:\Books\main.kpb2")", L"-p", L""},
    // Blanks around the value go.
    {LR"(-f "   C:\Books\main.kpb2  ")", L"-f", LR"(C:\Books\main.kpb2)"},
    // Whatever stands between the option and its opening quote is skipped.
    {LR"(-f= and more "C:\a.kpb2")", L"-f", LR"(C:\a.kpb2)"},
    // The option without a quoted text after it: empty.
    {LR"(-f "C:\a.kpb2" -t)", L"-t", L""},
    {LR"(-f C:\a.kpb2)", L"-f", L""},
    {LR"(-f "C:\a.kpb2)", L"-f", L""},
    {LR"(-f "")", L"-f", L""},
    // The next quoted text counts, even when it belongs to another option.
    {LR"(-t -f "C:\a.kpb2")", L"-t", LR"(C:\a.kpb2)"},
    // The first occurrence counts, also inside another option's value: "-p" in the folder name
    // finds the text between the -f value's closing quote and the next quote.
    {LR"(-f "C:\x-py\a.kpb2" -p "D:\personal.kpb2")", L"-p", L"-p"},
    {LR"(-f "C:\x-py\a.kpb2" -p "D:\personal.kpb2")", L"-f", LR"(C:\x-py\a.kpb2)"},
    // Case matters.
    {LR"(-F "C:\a.kpb2")", L"-f", L""},
    {LR"(-^ "1" -f "C:\a.kpb2")", L"-^", L"1"},
    {L"", L"-f", L""},
};

TEST(OptionLookup, FindsTheFirstOccurrenceAndTakesTheNextQuotedTextTrimmed) {
    for (const LookupCase& c : kLookupCases) {
        EXPECT_EQ(GetOptionValue(c.commandLine, c.option), CKString(c.value))
            << Narrow(c.commandLine) << " option " << Narrow(c.option);
    }
}

// The help location the machine offers, present for the length of one test.
class HelpPathKey {
public:
    explicit HelpPathKey(const wchar_t* value) {
        RegistryKey key;
        EXPECT_TRUE(RegistryKey::CreateRegistryKey(key, HKEY_LOCAL_MACHINE, kPath, KEY_ALL_ACCESS));
        EXPECT_TRUE(key.SetStringValue(L"HelpPath", value));
    }
    ~HelpPathKey() { RegistryKey::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kPath); }
    static constexpr wchar_t kPath[] = L"Software\\Korvia\\PhoneBookAppHelpPath";
};

struct StartCase {
    const wchar_t* commandLine;
    const wchar_t* book;
    const wchar_t* personal;
    bool noFileCommands;
    bool readOnlyRequest;
    const wchar_t* printer;
    const wchar_t* helpTemplate;
};

constexpr wchar_t kMachineHelp[] = L"https://help.example/kpbook/%s.htm";

const StartCase kStartCases[] = {
    // Without a book the other options are not read at all; the machine's help location is.
    {LR"(-p "D:\p.kpb2" -t "1" -^ "1" -n "Office Fax" -h "x%s")", L"", LR"(D:\p.kpb2)", false, false, L"",
     kMachineHelp},
    {LR"(-f "" -t "1" -h "x%s")", L"", L"", false, false, L"", kMachineHelp},
    {LR"(-f "C:\a.kpb2" -p "D:\p.kpb2" -t "yes" -^ "1" -n "Office Fax" -h "file:///C:/h/%s.htm")",
     LR"(C:\a.kpb2)", LR"(D:\p.kpb2)", true, true, L"Office Fax", L"file:///C:/h/%s.htm"},
    // -t without a quoted text of its own: false.
    {LR"(-f "C:\a.kpb2" -t)", LR"(C:\a.kpb2)", L"", false, false, L"", kMachineHelp},
    // -t before -f takes the path as its value: true.
    {LR"(-t -f "C:\a.kpb2")", LR"(C:\a.kpb2)", L"", true, false, L"", kMachineHelp},
    // A blank value is a false flag.
    {LR"(-f "C:\a.kpb2" -t "  " -^ "")", LR"(C:\a.kpb2)", L"", false, false, L"", kMachineHelp},
    // An empty or blank help template gives way to the machine's.
    {LR"(-f "C:\a.kpb2" -h "")", LR"(C:\a.kpb2)", L"", false, false, L"", kMachineHelp},
    {LR"(-f "C:\a.kpb2" -h "   ")", LR"(C:\a.kpb2)", L"", false, false, L"", kMachineHelp},
};

TEST(StartupOptions, OnlyABookPathMakesTheOtherOptionsCount) {
    HelpPathKey machineHelp(kMachineHelp);
    for (const StartCase& c : kStartCases) {
        const StartupOptions options = ReadStartupOptions(c.commandLine);
        SCOPED_TRACE(Narrow(c.commandLine));
        EXPECT_EQ(options.bookPath, CKString(c.book));
        EXPECT_EQ(options.personalBookPath, CKString(c.personal));
        EXPECT_EQ(options.noFileCommands, c.noFileCommands);
        EXPECT_EQ(options.readOnlyRequest, c.readOnlyRequest);
        EXPECT_EQ(options.printerName, CKString(c.printer));
        EXPECT_EQ(options.helpTemplate, CKString(c.helpTemplate));
    }
}

TEST(StartupOptions, WithoutTheMachineHelpKeyTheTemplateStaysEmpty) {
    RegistryKey::DeleteRegistryTree(HKEY_LOCAL_MACHINE, HelpPathKey::kPath);
    EXPECT_STREQ(ReadStartupOptions(LR"(-f "C:\a.kpb2")").helpTemplate, L"");
}

TEST(Startup, ProgramDirectoryIsTheModuleFolderWithItsBackslash) {
    EXPECT_EQ(ProgramDirectory(nullptr), CKString(TestProgramDirectory()));
    const CKString utility = ProgramDirectory(GetModuleHandleW(L"kutil.dll"));
    ASSERT_FALSE(utility.IsEmpty());
    EXPECT_EQ(utility.GetAt(utility.GetLength() - 1), L'\\');
    EXPECT_EQ(GetFileAttributesW((utility + L"kutil.dll").GetString()) != INVALID_FILE_ATTRIBUTES, true);
}

TEST(Startup, WindowClassNameFallsBackToTheBuiltInName) {
    SetWindowClassName(L"");
    EXPECT_STREQ(WindowClassName(), L"KorviaFaxPhoneBook");
    SetWindowClassName(L"SomeOtherName");
    EXPECT_STREQ(WindowClassName(), L"SomeOtherName");
    SetWindowClassName(L"");
}

}  // namespace
