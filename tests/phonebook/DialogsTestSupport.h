#pragma once
// The entry, group and add-members dialogs driven as a user drives them: each modal run gets a
// script that works its controls while the dialog is up (before Wine shows it, so closing it
// costs nothing), message boxes are caught and answered, and books are made and read back with
// kpbtool.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BookDump.h"
#include "ModelFixture.h"

namespace dlgtest {

// Steps run from the message loop of the next modal dialog, in the order queued: a step
// queued before a dialog runs is the first thing its loop does (a step whose dialog is not up
// yet waits behind the messages that will open it). A dialog a step leaves open is ended
// (with -2) and the test fails, so a broken script cannot hang the run.
class Scripts {
public:
    static Scripts& Get();
    // step gets the window of the dialog found by findDialog when the step runs.
    void Queue(std::function<HWND()> findDialog, std::function<void(HWND)> step);
    size_t Pending() const { return m_steps.size(); }
    void Clear() { m_steps.clear(); }

private:
    Scripts();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    struct Step {
        std::function<HWND()> find;
        std::function<void(HWND)> run;
        int waited = 0;
    };
    HWND m_window = nullptr;
    std::vector<Step> m_steps;
};

// The dialog of this thread that holds the control (the newest one when several do).
HWND FindDialog(int controlId);
// Finders for the three dialogs.
HWND EntryDialog();
HWND GroupDialog();
HWND AddMembersDialog();

// Marks the program's own dialogs as not to be caught, so a DialogCatcher answers only the
// message boxes and small dialogs they show. Make it after the DialogCatcher.
class OwnDialogsIgnored {
public:
    OwnDialogsIgnored();
    ~OwnDialogsIgnored();
    OwnDialogsIgnored(const OwnDialogsIgnored&) = delete;
    OwnDialogsIgnored& operator=(const OwnDialogsIgnored&) = delete;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HHOOK m_hook = nullptr;
};

// --- What a user does ---
std::wstring TextOf(HWND dialog, int id);
void SetText(HWND dialog, int id, const std::wstring& text);
// Each character typed into the control; the answers of the control (1 = refused).
std::vector<LRESULT> Type(HWND dialog, int id, const std::wstring& text);
// The text pasted from the clipboard into the control (WM_PASTE).
void Paste(HWND dialog, int id, const std::wstring& text);
// The focus moved into the control, as a click or Tab moves it.
void Focus(HWND dialog, int id);
void Click(HWND dialog, int id);
bool Enabled(HWND dialog, int id);
bool Visible(HWND dialog, int id);
// A double click on a row of a list view of the dialog (the row alone selected first).
void DoubleClickRow(HWND dialog, int listId, int row);
void SelectRows(HWND list, const std::vector<int>& rows);
std::vector<std::wstring> ListNames(HWND list);
std::vector<LPARAM> ListIds(HWND list);

// --- Books ---
using pbtest::BookDump;
using pbtest::BookEntry;
using pbtest::BookGroup;
using pbtest::Dump;

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);

}  // namespace dlgtest

// A model on the test host with its main list, a book of each kind made by kpbtool, every
// message box caught, and the program's own dialogs left to the scripts.
class DialogsTest : public ModelTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A book of the format holding the listing, open in the model and shown in the main list.
    std::wstring ShowBook(const wchar_t* name, const char* format, const std::string& listing,
                          bool readOnly = false);
    // Selects one row of the main list by its text.
    void SelectRow(const std::wstring& name);

    std::unique_ptr<dlgtest::OwnDialogsIgnored> ownDialogs;
};
