// Shows what the text libraries of this build hold: for each language its right-to-left flag and a
// few texts, some formatted with sample values. Output is UTF-8.
#include <windows.h>

#include "CKString.h"
#include "ResourceLoader.h"
#include "TextResourceLoader.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

namespace {

// Converts to UTF-8 and sends the bytes through WriteFile, which does no newline translation, so
// callers must supply the full \r\n themselves. The result of the write is not reported back.
void Write(const CKString& text) {
    std::string bytes = text.GetAsUtf8();
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
              nullptr);
}

void WriteLine(const CKString& label, const CKString& text) {
    CKString line = label + L": " + text;
    // Keeps each label and its text on one output line: a text "a\nb" under the label "menu"
    // prints as "menu: a / b". This must run before the closing \r\n is added, or that \n would be
    // replaced too.
    line.Replace(L"\n", L" / ");
    Write(line + L"\r\n");
}

// The out folder sits beside the folder of this program.
CKString LanguageDataFolder() {
    wchar_t module[MAX_PATH + 1] = {};
    // The buffer is zeroed and one element longer than the size passed, so the path stays
    // terminated even when it is cut to fit.
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    CKString exe(module);
    return TextResourceLoader::LanguageDataFolder(exe.Left(exe.ReverseFind(L'\\') + 1) + L"..\\out\\");
}

// Returns false only when the library cannot be loaded; no text is looked up in that case.
bool ShowLanguage(const CKString& folder, const wchar_t* language) {
    ResourceLoader texts;
    CKString path = folder + language + L"\\ktext.dll";
    if (!texts.LoadDll(path)) {
        Write(CKString(L"Cannot load ") + path + L"\r\n");
        return false;
    }
    Write(CKString(L"== ") + language +
          (texts.IsRightToLeftLanguage() ? L" (right to left)" : L" (left to right)") + L"\r\n");
    WriteLine(L"title", texts.LoadStringW(TextId::MainTitle));
    WriteLine(L"new entry", texts.LoadStringW(TextId::NewEntry));
    WriteLine(L"new group", texts.LoadStringW(TextId::NewGroup));
    WriteLine(L"menu", texts.LoadStringW(TextId::MenuImport));
    WriteLine(L"name label", texts.LoadStringW(TextId::NameLabel));
    WriteLine(L"fax characters", texts.LoadStringW(TextId::AllowedFaxCharacters));
    WriteLine(L"open failure",
              FormatText<TextId::OpenFailureMessage>(texts, L"C:\\Users\\dana\\Documents\\office.kpb2"));
    WriteLine(L"exists", FormatText<TextId::EntryExistsMessage>(texts, L"Dana Levi", L"+972 3 555 0100"));
    WriteLine(L"full", FormatText<TextId::PhoneBookFullMessage>(texts, 2500u));
    WriteLine(L"delete", FormatText<TextId::DeleteSeveralQuestion>(texts, 3u));
    WriteLine(L"import", FormatText<TextId::ImportSummary>(texts, 2u, 40u) + L" " +
                             FormatText<TextId::ImportDuplicates>(texts, 2u, 2u));
    // Taken from the same library, so the caption carries the name as that language has it.
    CKString service = texts.LoadStringW(TextId::CloudPrintName);
    WriteLine(L"cloud",
              FormatText<TextId::CloudSuccessCaption>(texts, service) + L" - " +
                  FormatText<TextId::CloudSuccessMessage>(texts, L"report.pdf", L"2024-3-7 4:05:09 PM"));
    return true;
}

}  // namespace

int main() {
    CKString folder = LanguageDataFolder();
    // Both calls finish before the results are combined, so a failed English load does not skip
    // Hebrew.
    bool english = ShowLanguage(folder, L"en-US");
    bool hebrew = ShowLanguage(folder, L"he-IL");
    return english && hebrew ? 0 : 1;
}
