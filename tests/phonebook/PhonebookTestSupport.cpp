/*
 * Prepares the process and its surroundings for the phone book tests. A global environment readies
 * the common controls and the English texts before the first test, and books are written by
 * calling kpbtool's code in this process. ListHost keeps one dialog: Get builds it on first use
 * and empties it on every call, Pump drains waiting messages, and DialogProc passes notifications
 * to the handler set at the time.
 */
#include "PhonebookTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "DialogCatcher.h"
#include "DialogTemplateBuilder.h"
#include "Listing.h"
#include "TestPaths.h"
#include "TextResourceLoader.h"

namespace pbtest {

bool UseLanguage(const wchar_t* language) {
    std::wstring path = OutDirectory() + L"Korvia\\Language Data\\V5.0\\" + language + L"\\ktext.dll";
    return TextResourceLoader::Initialize(CKString(path), true);
}

namespace {

// Every test program starts in English with the common controls ready.
class PhonebookEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&controls);
        ASSERT_TRUE(UseLanguage(L"en-US"));
    }
};
// Registered during static initialization, before main runs the tests. The framework owns the
// object and deletes it.
const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new PhonebookEnvironment);

}  // namespace

TempFolder::TempFolder() : m_path(MakeTempDirectory(L"kpbook-test-")) {}

TempFolder::~TempFolder() {
    WIN32_FIND_DATAW found = {};
    HANDLE find = FindFirstFileW((m_path + L"*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Directories are skipped, "." and ".." among them. A test that makes a subfolder must
            // remove it itself, as RemoveDirectoryW below only takes an empty folder.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            std::wstring file = m_path + found.cFileName;
            // DeleteFileW refuses read-only files, and some tests set that attribute.
            SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(file.c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(m_path.c_str());
}

bool MakeBook(const std::wstring& path, const char* format, const std::string& listing) {
    std::wstring error;
    if (kpbtool::CreateBook(path.c_str(), format, listing, error)) return true;
    std::fprintf(stderr, "cannot make the book %ls: %ls\n", path.c_str(), error.c_str());
    return false;
}

std::string EntryLine(const std::string& name, const std::string& fax, const std::string& organization,
                      const std::string& mailbox, const std::string& phone, const std::string& email) {
    // The doubled tab leaves the field after the organization empty: name A, fax 1, organization
    // Acme and mailbox 7 give E, A, 1, Acme, empty, 7, empty, empty.
    return "E\t" + name + "\t" + fax + "\t" + organization + "\t\t" + mailbox + "\t" + phone + "\t" + email +
           "\n";
}

ListHost::ListHost() {
    const DWORD list = WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS;
    DialogTemplateBuilder t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 10, 10, 240, 200,
                            L"List host");
    t.Add(list, WS_EX_CLIENTEDGE, kMainListId, 7, 7, 224, 98, WC_LISTVIEWW);
    t.Add(list, WS_EX_CLIENTEDGE, kSecondListId, 7, 110, 224, 80, WC_LISTVIEWW);
    m_window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, &ListHost::DialogProc,
                                          reinterpret_cast<LPARAM>(this));
    // Shown without taking the focus from whatever else runs on the display.
    if (m_window) ShowWindow(m_window, SW_SHOWNOACTIVATE);
    Pump();
}

ListHost& ListHost::Get() {
    static ListHost* host = new ListHost;
    // A second Get within a test also empties the lists and drops the handler.
    host->Reset();
    return *host;
}

void ListHost::Reset() {
    // The handler goes first, so that the deletions below don't notify one whose test has ended.
    m_onNotify = nullptr;
    for (int id : {kMainListId, kSecondListId}) {
        HWND list = List(id);
        ListView_DeleteAllItems(list);
        // The remaining columns move down, so deleting column 0 until it fails removes them all.
        while (ListView_DeleteColumn(list, 0)) {
        }
        EnableWindow(list, TRUE);
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    }
    Pump();
}

void ListHost::Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

INT_PTR CALLBACK ListHost::DialogProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        DialogCatcher::Ignore(window);
        return TRUE;
    }
    // Null for messages that arrive before WM_INITDIALOG has stored the pointer.
    auto* self = reinterpret_cast<ListHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == WM_NOTIFY && self->m_onNotify) {
        self->m_onNotify(reinterpret_cast<const NMHDR*>(lParam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace pbtest
