// kpbook.exe: the fax phone book. Reads the command line, loads the text library, creates the
// hidden main window and the main dialog, and serves them until the main dialog is closed.
#include <windows.h>
#include <commctrl.h>

#include "CPhoneBookDlg.h"
#include "HelpLauncher.h"
#include "ModuleInstance.h"
#include "ResourceLoader.h"
#include "StartChoices.h"
#include "Startup.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

namespace {

// The text library of the program, loaded for the life of the process.
ResourceLoader g_texts;
// The main dialog while it exists; the hidden window takes it along when it goes.
HWND g_mainDialog = nullptr;

// The hidden top-level window owns the main dialog; closing it ends the program.
LRESULT CALLBACK HiddenWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            PostQuitMessage(0);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            if (g_mainDialog && IsWindow(g_mainDialog)) DestroyWindow(g_mainDialog);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void RegisterHiddenWindowClass(HINSTANCE instance, const CKString& className) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS;
    windowClass.lpfnWndProc = &HiddenWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_KPBOOK));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_KPBOOK), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className.GetString();
    RegisterClassExW(&windowClass);
}

}  // namespace

// The command line is read as UTF-16, so a book path with characters outside the ANSI code page
// reaches the engine whole.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
    SetModuleInstance(instance);
    const StartupOptions options = ReadStartupOptions(CKString(commandLine ? commandLine : L""));
    SetHelpTemplate(options.helpTemplate);

    LoadTextLibrary(g_texts, options.printerName, instance);
    SetWindowClassName(g_texts.LoadStringW(TextId::WindowClassName));
    const CKString className = WindowClassName();

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterHiddenWindowClass(instance, className);
    HWND hidden = CreateWindowExW(0, className.GetString(), className.GetString(), WS_OVERLAPPEDWINDOW,
                                  CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
    if (!hidden) return 0;
    ShowWindow(hidden, SW_HIDE);
    UpdateWindow(hidden);

    {
        CPhoneBookDlg mainDialog;
        // Started without a book (as from the Start menu): the book this user last had open, and
        // every book opened now is remembered. The driver names its book itself.
        const bool ownStart = options.bookPath.IsEmpty();
        mainDialog.SetBookPath(ownStart ? StartChoices::LastBook() : options.bookPath);
        mainDialog.SetRememberBooks(ownStart);
        mainDialog.SetPersonalBookPath(options.personalBookPath);
        mainDialog.SetNoFileCommands(options.noFileCommands);
        mainDialog.SetReadOnlyRequest(options.readOnlyRequest);
        HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_MAIN_ACCELERATORS));
        g_mainDialog = mainDialog.Create(hidden);
        // Without its main dialog the program has nothing to show: it ends instead of running
        // on invisibly.
        if (g_mainDialog) {
            ShowWindow(g_mainDialog, mainDialog.FirstShowCommand());
            RunMessageLoop(mainDialog, accelerators);
        }
        g_mainDialog = nullptr;
    }
    DestroyWindow(hidden);
    return 0;
}
