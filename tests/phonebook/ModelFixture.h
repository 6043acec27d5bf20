/*
 * Gives each test a model wired to the shared host dialog. SetUp attaches both list controls and
 * hands the main one to the model; a test then writes a book with Book, opens it with Open or
 * Show, and reads or selects rows by their text. The host outlives the tests, while the folder,
 * controls, model and catcher are new for each.
 */
#pragma once
// A model on a real dialog with two lists, books made with kpbtool, and every message box and
// message dialog caught.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CPhonebook.h"
#include "DialogCatcher.h"
#include "ListViewUIControl.h"
#include "PhonebookTestSupport.h"
#include "TextResourceLoader.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(host.Window(), nullptr);
        mainList.Attach(host.Window());
        secondList.Attach(host.Window());
        model = std::make_unique<CPhonebook>(host.Window());
        model->AttachMainList(&mainList);
        catcher = std::make_unique<DialogCatcher>();
    }
    void TearDown() override {
        catcher.reset();
        model.reset();
    }

    std::wstring Book(const wchar_t* name, const char* format, const std::string& listing) {
        std::wstring path = folder.Path(name);
        EXPECT_TRUE(pbtest::MakeBook(path, format, listing)) << "kpbtool could not make the book";
        return path;
    }
    // PrepareOpen comes before every Open here, and the 0 starts the count of form switches
    // afresh.
    bool Open(const std::wstring& path, bool readOnly = false) {
        model->DB().PrepareOpen();
        return model->DB().Open(path.c_str(), 0, readOnly);
    }
    // Opens the book and shows it in the main list.
    void Show(const std::wstring& path, bool readOnly = false) {
        // A failed ASSERT leaves only this helper: the calling test runs on, with the list not
        // reloaded.
        ASSERT_TRUE(Open(path, readOnly));
        model->Reload(true);
    }
    std::vector<std::wstring> Names(const ListViewUIControl& list) const {
        std::vector<std::wstring> names;
        for (int i = 0; i < list.ItemCount(); ++i) names.push_back(list.GetItemText(i, 0, 61).GetString());
        return names;
    }
    std::vector<std::wstring> Names() const { return Names(mainList); }
    // Compares exactly, case included, so "Bernd Maier" does not find "bernd Maier". The first
    // match wins, and -1 means none.
    int IndexOf(const std::wstring& name) const {
        for (int i = 0; i < mainList.ItemCount(); ++i)
            if (name == mainList.GetItemText(i, 0, 61).GetString()) return i;
        return -1;
    }
    // Replaces the selection; an empty list of names just clears it. A missing name stops the loop
    // with the earlier ones already selected.
    void Select(const std::vector<const wchar_t*>& names) {
        mainList.ClearSelection();
        for (const wchar_t* name : names) {
            const int index = IndexOf(name);
            ASSERT_GE(index, 0) << "no item " << std::string(name, name + wcslen(name));
            mainList.SelectItem(index);
        }
    }
    static std::wstring Text(UINT id) { return TextResourceLoader::LoadStringW(id).GetString(); }

    // Declared first and so destroyed last: the books are deleted after TearDown has dropped the
    // model.
    pbtest::TempFolder folder;
    pbtest::ListHost& host = pbtest::ListHost::Get();
    ListViewUIControl mainList{pbtest::kMainListId};
    ListViewUIControl secondList{pbtest::kSecondListId};
    std::unique_ptr<CPhonebook> model;
    std::unique_ptr<DialogCatcher> catcher;
};

// The usual small book: three entries and a group holding two of them.
inline std::string SmallListing() {
    // The group names its members by name and number pairs, which repeat the entry lines above it.
    return pbtest::EntryLine("Anna Schmidt", "+49 30 1111", "Acme", "7", "030 1", "anna@example.com") +
           pbtest::EntryLine("bernd Maier", "+49 89 2222", "Beta GmbH") +
           pbtest::EntryLine("Clara Weiss", "3333") +
           "G\tFriends\tAnna Schmidt\t+49 30 1111\tClara Weiss\t3333\n";
}
