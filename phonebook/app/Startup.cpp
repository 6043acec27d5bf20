#include "Startup.h"

#include <string>

#include "Printer.h"
#include "RegistryKey.h"
#include "TextResourceLoader.h"

namespace {

// The name the program has always registered; used when the text library cannot give it.
constexpr wchar_t kBuiltInWindowClassName[] = L"KorviaFaxPhoneBook";
constexpr wchar_t kHelpPathKey[] = L"Software\\Korvia\\PhoneBookAppHelpPath";
constexpr wchar_t kHelpPathValue[] = L"HelpPath";
constexpr DWORD kModuleNameSize = 261;

CKString g_windowClassName;

}  // namespace

CKString GetOptionValue(const CKString& commandLine, const wchar_t* option) {
    const std::wstring& line = commandLine.Std();
    const size_t at = line.find(option);
    if (at == std::wstring::npos) return CKString();
    // The search starts behind the option. For -f " ab " the quotes are at 3 and 8, so four
    // characters from 4 are taken and trimmed to "ab".
    const size_t open = line.find(L'"', at + wcslen(option));
    if (open == std::wstring::npos) return CKString();
    const size_t close = line.find(L'"', open + 1);
    if (close == std::wstring::npos) return CKString();
    CKString value(line.substr(open + 1, close - open - 1));
    value.Trim();
    return value;
}

StartupOptions ReadStartupOptions(const CKString& commandLine) {
    StartupOptions options;
    options.bookPath = GetOptionValue(commandLine, L"-f");
    options.personalBookPath = GetOptionValue(commandLine, L"-p");
    // Without a book the other options are not read; the machine's help location still is, so
    // that a start from the Start menu has its help.
    if (!options.bookPath.IsEmpty()) {
        options.noFileCommands = !GetOptionValue(commandLine, L"-t").IsEmpty();
        options.readOnlyRequest = !GetOptionValue(commandLine, L"-^").IsEmpty();
        options.printerName = GetOptionValue(commandLine, L"-n");
        options.helpTemplate = GetOptionValue(commandLine, L"-h");
    }
    if (options.helpTemplate.IsBlank()) {
        RegistryKey key;
        if (RegistryKey::OpenRegistryKey(key, HKEY_LOCAL_MACHINE, kHelpPathKey, KEY_READ))
            options.helpTemplate = key.GetStringValue(kHelpPathValue, CKString());
    }
    return options;
}

CKString ProgramDirectory(HINSTANCE instance) {
    wchar_t path[kModuleNameSize] = {};
    GetModuleFileNameW(instance, path, kModuleNameSize);
    // A path that fills the buffer is cut, and older Windows versions then leave it unterminated.
    path[kModuleNameSize - 1] = L'\0';
    CKString name(path);
    const int slash = name.ReverseFind(L'\\');
    // C:\App\kpbook.exe has its last backslash at 6, so seven characters remain: C:\App\.
    // LoadTextLibrary relies on that trailing backslash.
    return slash < 0 ? CKString() : name.Left(slash + 1);
}

void LoadTextLibrary(ResourceLoader& loader, const CKString& printerName, HINSTANCE instance) {
    if (!printerName.IsEmpty()) {
        Printer printer;
        printer.CreateHandle(printerName);
        HANDLE handle = printer.GetPrinterHandle(false);
        TextResourceLoader::Initialize(handle, false);
        loader.LoadDll(TextResourceLoader::GenerateTextDllFilePath(handle));
        // A named printer never falls back to the language library.
        return;
    }
    const CKString language = TextResourceLoader::GetCurrentUserUILanguage();
    const CKString directory = ProgramDirectory(instance);
    CKString path;
    path.Format(L"%sKorvia\\%s\\%s\\%s\\%s", directory.GetString(), L"Language Data", L"V5.0",
                language.GetString(), L"ktext.dll");
    TextResourceLoader::Initialize(path, false);
    loader.LoadDll(path);
}

const CKString& WindowClassName() {
    static const CKString builtIn(kBuiltInWindowClassName);
    return g_windowClassName.IsEmpty() ? builtIn : g_windowClassName;
}

void SetWindowClassName(const CKString& name) { g_windowClassName = name; }

void RunMessageLoop(const DialogBase& mainDialog, HACCEL accelerators) {
    MSG message;
    // GetMessageW returns 0 for the quit message and -1 on failure, so both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Null once the main dialog is gone; the loop then only drains what is left.
        HWND dialog = mainDialog.Window();
        // A translated accelerator has already been handled; dispatching it too would process the
        // key twice.
        if (dialog && accelerators && TranslateAcceleratorW(dialog, accelerators, &message)) continue;
        if (dialog && IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
