#pragma once
// Import and export through the real reader and writer: books made and dumped with kpbtool,
// files written and read as bytes, every message box and message dialog caught.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BookDump.h"
#include "DelimitedTextTransfer.h"
#include "ModelFixture.h"
#include "TestPaths.h"

namespace textio {

using pbtest::BookEntry;

inline std::string Utf8(const std::wstring& text) { return CKString(text).GetAsUtf8(); }
inline std::wstring Wide(const std::string& utf8) { return CKString::FromUtf8(utf8.c_str()).GetString(); }
// The text in the ANSI code page of the process.
inline std::string Ansi(const std::wstring& text) { return CKString(text).GetAsMultiByte(CP_ACP); }
// The text as UTF-16LE bytes.
inline std::string Utf16(const std::wstring& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// The entries of a book, sorted, read with "kpbtool dump".
std::vector<BookEntry> DumpEntries(const std::wstring& book);

// The same book listing line kpbtool reads, for the entries a test starts with.
inline std::string Listing(const std::vector<BookEntry>& entries) {
    std::string out;
    for (const BookEntry& e : entries)
        out += pbtest::EntryLine(e.name, e.fax, e.organization, e.mailbox, e.phone, e.email);
    return out;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path);

// Field lists by label: the labels of the checked fields, in order.
std::vector<DelimitedTextTransfer::FieldItem> Checked(const std::vector<UINT>& labelIds);

class TextIoTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
    }
    void TearDown() override {
        transfer.reset();
        ModelTest::TearDown();
    }
    // A book of the format holding the entries, opened and shown in the main list.
    std::wstring ShowBook(const wchar_t* name, const char* format, const std::vector<BookEntry>& entries) {
        const std::wstring path = Book(name, format, Listing(entries));
        Show(path);
        // The transfer takes the book's kind and capacity as the dialog would when it is built.
        transfer = std::make_unique<DelimitedTextTransfer>(*model, host.Window());
        return path;
    }
    // The message boxes and dialogs shown so far, as "caption: text".
    std::vector<std::wstring> Shown() const {
        std::vector<std::wstring> shown;
        for (const auto& window : catcher->Windows()) shown.push_back(window.caption + L": " + window.text);
        return shown;
    }

    std::unique_ptr<DelimitedTextTransfer> transfer;
};

}  // namespace textio
