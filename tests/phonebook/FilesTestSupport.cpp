/*
 * Keeps one real dialog alive for the tests and builds on it in three ways: a fixture that puts
 * the phone book model and its file commands on that dialog, a reader that opens a book file
 * through its own database object and turns the records into comparable values, and temporary
 * drive and share links made by shell commands under Wine. The fixture needs the host window
 * first, then the list on it, then the model, then the commands that refer to the model. Windows
 * that open during a test go to a catcher, which answers them from a queue and keeps their texts
 * for later checks.
 */
#include "FilesTestSupport.h"

#include <commctrl.h>

#include <map>

#include "DialogTemplateBuilder.h"
#include "PhonebookDB.h"
#include "TextResourceLoader.h"

namespace filestest {

namespace {

INT_PTR CALLBACK HostProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        // The host is a dialog too, so the catcher is told to leave it alone before it is shown.
        DialogCatcher::Ignore(window);
        return TRUE;
    }
    return FALSE;
}

// Converts to UTF-8 in two passes: the first call only measures, the second fills. The length -1
// makes both include the closing zero, so L"Ab" measures 3 and pop_back leaves 2 bytes; an empty
// text measures 1 and gives an empty string.
std::string Narrow(const std::wstring& text) {
    std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                    '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.pop_back();
    return out;
}

// The folder's name on the host system (Wine's own export), or "" outside Wine.
std::string UnixPath(const std::wstring& path) {
    using Fn = char*(CDECL*)(const wchar_t*);
    // Looked up at run time because Windows has no such export, and a linked import would keep the
    // program from starting there.
    auto toUnix = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return std::string();
    char* unixPath = toUnix(path.c_str());
    if (!unixPath) return std::string();
    std::string result(unixPath);
    // The buffer comes from the process heap and is the caller's to free, so the text is copied
    // out first.
    HeapFree(GetProcessHeap(), 0, unixPath);
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

// Starts a shell command of the host system (Wine starts Unix programs too, but cannot wait
// for them or tell how they ended: callers look for the result).
void StartHostCommand(const std::string& command) {
    // The whole command stands in double quotes, so callers put single quotes around the paths
    // inside it.
    std::wstring line = L"/bin/sh -c \"" + std::wstring(command.begin(), command.end()) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, hence the mutable buffer. Closing the
    // handles does not end the child; it runs on by itself.
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                       &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

// Tests the condition before looking at the clock, so a condition that already holds succeeds
// without sleeping. The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0
// to 0x10 gives 32 ms.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

}  // namespace

FilesHost::FilesHost() {
    const DWORD button = WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON;
    DialogTemplateBuilder t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 10, 10, 238, 185,
                            L"Phone book host");
    t.Add(WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, WS_EX_CLIENTEDGE,
          pbtest::kMainListId, 7, 28, 224, 98, WC_LISTVIEWW);
    t.Add(button, 0, kNewEntryButton, 25, 129, 15, 14, L"BUTTON");
    t.Add(button, 0, kNewGroupButton, 43, 129, 15, 14, L"BUTTON");
    m_window = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), t.Get(), nullptr, &HostProc, 0);
    // Shown without being activated, so the focus stays where it was. If creation failed, m_window
    // stays null and SetUp stops the test.
    if (m_window) ShowWindow(m_window, SW_SHOWNOACTIVATE);
    pbtest::ListHost::Pump();
}

FilesHost& FilesHost::Get() {
    // Never deleted, so the window outlives the tests and no static destructor touches it. The
    // buttons are disabled on each call because an earlier test may have left them enabled.
    static FilesHost* host = new FilesHost;
    for (int id : {kNewEntryButton, kNewGroupButton}) EnableWindow(GetDlgItem(host->m_window, id), FALSE);
    return *host;
}

// Uses its own PhonebookDB, so the result shows what is in the file and not what the model holds
// in memory. The empty search text leaves the list unfiltered.
std::vector<StoredRecord> ReadBook(const std::wstring& path) {
    std::vector<StoredRecord> records;
    PhonebookDB db(FilesHost::Get().Window());
    db.PrepareOpen();
    if (!db.Open(path.c_str(), 0, true)) return records;
    EntryList list;
    db.ApplySearch(CKString());
    db.LoadAll(list, true);
    auto record = db.NewRecord();
    // Groups store member ids, not names. The names are collected while entries pass by, which
    // works only because entries come before groups in the list.
    std::map<uint16_t, std::wstring> entryNames;
    for (const EntryRef& ref : list) {
        record->Reset();
        // With empty name and number the id alone picks the record. A record that cannot be read
        // is left out.
        if (db.GetRecord(*record, CKString(), CKString(), static_cast<uint16_t>(ref->id)) != 0) continue;
        StoredRecord stored;
        stored.kind = record->Kind();
        stored.name = record->Name().GetString();
        if (record->IsEntry()) {
            stored.fax = record->FaxNumber().GetString();
            for (int i = 0; i < 5; ++i) stored.extras[i] = record->Extra(i).GetString();
            entryNames[static_cast<uint16_t>(record->Id())] = stored.name;
        } else {
            // An id without a collected entry yields an empty name, so a dangling member still
            // shows up in a comparison.
            for (uint16_t member : record->MemberIds()) stored.members.push_back(entryNames[member]);
        }
        records.push_back(stored);
    }
    return records;
}

// Writes one line per record with a bar before each field: an entry A with number 1 and no extras
// becomes "E|A|1|||||", a group "G|Friends|Anna Schmidt|Clara Weiss".
std::string Describe(const std::vector<StoredRecord>& records) {
    std::string out;
    auto field = [&out](const std::wstring& text) {
        out += '|';
        out += Narrow(text);
    };
    for (const StoredRecord& r : records) {
        out += r.kind == 1 ? 'E' : 'G';
        field(r.name);
        if (r.kind == 1) {
            field(r.fax);
            for (const std::wstring& extra : r.extras) field(extra);
        }
        for (const std::wstring& member : r.members) field(member);
        out += '\n';
    }
    return out;
}

// True for folders as well, which lets SharedFolder test a drive root with it.
bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring TextOf(UINT id) { return TextResourceLoader::LoadStringW(id).GetString(); }

SharedFolder::SharedFolder(const std::wstring& folder) {
    wchar_t prefix[MAX_PATH] = {};
    const std::string target = UnixPath(folder);
    // Outside Wine the target is empty, so the object stays without links and Ready() stays false.
    if (!GetEnvironmentVariableW(L"WINEPREFIX", prefix, MAX_PATH) || target.empty()) return;
    m_unixPrefix = Narrow(prefix);
    // The first drive letter from K: on that nothing uses (every letter from G: is a shared
    // drive; G: itself belongs to the program tests, which may run at the same time).
    const DWORD drives = GetLogicalDrives();
    wchar_t letter = L'K';
    while (letter < L'Z' && (drives & (1u << (letter - L'A')))) ++letter;
    // With K: and L: in use this gives M:, whose link is named "m:" since Wine names its drive
    // links in lower case. The process id in the share name keeps test programs running side by
    // side apart.
    m_drive = std::wstring(1, letter) + L":";
    m_driveLink = m_unixPrefix + "/dosdevices/" + char(letter - L'A' + 'a') + ":";
    m_share = L"kpbshare" + std::to_wstring(GetCurrentProcessId());
    const std::string uncFolder = m_unixPrefix + "/dosdevices/unc/localhost";
    m_shareLink = uncFolder + "/" + Narrow(m_share);
    StartHostCommand("ln -s '" + target + "' '" + m_driveLink + "' && mkdir -p '" + uncFolder + "' && ln -s '" +
                     target + "' '" + m_shareLink + "'");
    const std::wstring drive = m_drive + L"\\";
    const std::wstring share = L"\\\\localhost\\" + m_share + L"\\";
    // The shell command cannot be waited for, so its success is read from both roots becoming
    // visible within ten seconds.
    m_ready = WaitUntil([&] { return FileExists(drive) && FileExists(share); }, 10000);
}

SharedFolder::~SharedFolder() {
    // An empty link name means the constructor returned early and there is nothing to remove. Only
    // the links go; the folder they point to stays.
    if (!m_driveLink.empty()) StartHostCommand("rm -f '" + m_driveLink + "' '" + m_shareLink + "'");
}

void FileCommandsTest::SetUp() {
    ASSERT_NE(host.Window(), nullptr);
    list.Attach(host.Window());
    model = std::make_unique<CPhonebook>(host.Window());
    model->AttachMainList(&list);
    state = MainDialogBookState{};
    ResetCommands();
    catcher = std::make_unique<DialogCatcher>();
}

void FileCommandsTest::TearDown() {
    // The commands hold a reference to the model and so go before it.
    catcher.reset();
    commands.reset();
    model.reset();
}

void FileCommandsTest::ResetCommands() {
    commands = std::make_unique<BookFileCommands>(host.Window(), *model, state, [this] { ++afterCommands; });
}

std::wstring FileCommandsTest::Book(const std::wstring& name, const char* format, const std::string& listing) {
    const std::wstring path = folder.Path(name);
    EXPECT_TRUE(pbtest::MakeBook(path, format, listing)) << "kpbtool could not make the book";
    return path;
}

void FileCommandsTest::ChooseFile(const std::wstring& name) {
    // The name is captured by value because the action runs later, when the dialog opens. OK is
    // posted rather than sent, so the action returns before the dialog starts to close.
    catcher->QueueAction([name](HWND window) {
        SetDlgItemTextW(window, kFileNameBox, name.c_str());
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
}

bool FileCommandsTest::EntryButtonsEnabled() const {
    return IsWindowEnabled(GetDlgItem(host.Window(), kNewEntryButton)) &&
           IsWindowEnabled(GetDlgItem(host.Window(), kNewGroupButton));
}

// Not the opposite of EntryButtonsEnabled: with one button on and the other off, both return
// false.
bool FileCommandsTest::EntryButtonsDisabled() const {
    return !IsWindowEnabled(GetDlgItem(host.Window(), kNewEntryButton)) &&
           !IsWindowEnabled(GetDlgItem(host.Window(), kNewGroupButton));
}

std::vector<std::wstring> FileCommandsTest::Names() const {
    std::vector<std::wstring> names;
    for (int i = 0; i < list.ItemCount(); ++i) names.push_back(list.GetItemText(i, 0, 61).GetString());
    return names;
}

std::vector<std::wstring> FileCommandsTest::Captions() const {
    std::vector<std::wstring> captions;
    for (const DialogCatcher::Shown& shown : catcher->Windows()) captions.push_back(shown.caption);
    return captions;
}

std::vector<std::wstring> FileCommandsTest::Texts() const {
    std::vector<std::wstring> texts;
    for (const DialogCatcher::Shown& shown : catcher->Windows()) texts.push_back(shown.text);
    return texts;
}

bool FileCommandsTest::CaughtText(const std::wstring& part) const {
    for (const DialogCatcher::Shown& shown : catcher->Windows())
        if (shown.text.find(part) != std::wstring::npos) return true;
    return false;
}

// The group line names its members by pairs of name and fax number, so both must match the entry
// lines above it.
std::string SmallListing() {
    return pbtest::EntryLine("Anna Schmidt", "+49 30 1111", "Acme", "7", "030 1", "anna@example.com") +
           pbtest::EntryLine("bernd Maier", "+49 89 2222", "Beta GmbH") + pbtest::EntryLine("Clara Weiss", "3333") +
           "G\tFriends\tAnna Schmidt\t+49 30 1111\tClara Weiss\t3333\n";
}

}  // namespace filestest
