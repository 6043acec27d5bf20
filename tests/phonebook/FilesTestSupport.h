#pragma once
// What the tests of the file commands, the conversion, help and the about box share: a real
// dialog standing in for the main dialog (its list 1045 and the new-entry and new-group buttons
// 1398/1399), the model and file commands on it, books made with kpbtool and read back whole,
// file dialogs answered by name, and drives and shares of the Wine prefix mapped to folders.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BookFileCommands.h"
#include "CPhonebook.h"
#include "DialogCatcher.h"
#include "ListViewUIControl.h"
#include "PhonebookTestSupport.h"
#include "TestPaths.h"

namespace filestest {

constexpr int kNewEntryButton = 1398;
constexpr int kNewGroupButton = 1399;
constexpr int kFileNameBox = 0x47c;  // cmb13 of the explorer-style file dialog
constexpr int kFileTypeBox = 0x470;  // cmb1

// A modeless dialog with the main list and the two buttons, made once for the whole program
// (Wine waits for each shown window that goes away) and handed back emptied.
class FilesHost {
public:
    static FilesHost& Get();
    HWND Window() const { return m_window; }

private:
    FilesHost();
    HWND m_window = nullptr;
};

// One record of a book with every field as the engine stores it.
struct StoredRecord {
    int kind = 0;  // 1 entry, 2 group
    std::wstring name;
    std::wstring fax;
    std::wstring extras[5];
    std::vector<std::wstring> members;  // names of a group's members, in stored order
    bool operator==(const StoredRecord&) const = default;
};
// Every record of a book, read whole through the engine (entries first, then groups); empty
// when it cannot be opened.
std::vector<StoredRecord> ReadBook(const std::wstring& path);
std::string Describe(const std::vector<StoredRecord>& records);

bool FileExists(const std::wstring& path);
std::wstring TextOf(UINT id);

// A drive letter from G: on (the first free one) and a share \\localhost\<name>, both mapped
// to a folder through the symbolic links of the Wine prefix (dosdevices\<letter>: and
// dosdevices\unc\localhost\<name>); removed again with the object.
class SharedFolder {
public:
    explicit SharedFolder(const std::wstring& folder);
    ~SharedFolder();
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    bool Ready() const { return m_ready; }
    std::wstring DrivePath(const std::wstring& name) const { return m_drive + L"\\" + name; }
    std::wstring SharePath(const std::wstring& name) const { return L"\\\\localhost\\" + m_share + L"\\" + name; }

private:
    std::string m_unixPrefix;
    std::string m_driveLink;
    std::string m_shareLink;
    std::wstring m_drive;
    std::wstring m_share;
    bool m_ready = false;
};

// The model and file commands on the host, every window caught.
class FileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes a fresh set of commands (after changing the state's flags).
    void ResetCommands();
    std::wstring Book(const std::wstring& name, const char* format, const std::string& listing);
    // The next file dialog gets this name typed and confirmed.
    void ChooseFile(const std::wstring& name);
    // Answers the next window (message box or dialog) with a command.
    void Answer(int id) { catcher->QueueAnswer(id); }
    bool EntryButtonsEnabled() const;
    bool EntryButtonsDisabled() const;
    std::vector<std::wstring> Names() const;
    // Texts of the caught windows, in order.
    std::vector<std::wstring> Captions() const;
    std::vector<std::wstring> Texts() const;
    bool CaughtText(const std::wstring& part) const;

    CurrentDirectoryKeeper directory;
    pbtest::TempFolder folder;
    FilesHost& host = FilesHost::Get();
    ListViewUIControl list{pbtest::kMainListId};
    std::unique_ptr<CPhonebook> model;
    MainDialogBookState state;
    std::unique_ptr<BookFileCommands> commands;
    std::unique_ptr<DialogCatcher> catcher;
    int afterCommands = 0;
};

// The small book of the model tests: three entries and a group of two of them.
std::string SmallListing();

}  // namespace filestest
