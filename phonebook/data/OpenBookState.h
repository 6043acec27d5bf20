#pragma once

// What a dialog opened from the main window needs to know of the open book, handed to it as a
// value by its opener.
struct OpenBookState {
    static constexpr int kNoBook = 0;
    static constexpr int kLocalBook = 1;
    static constexpr int kSharedBook = 2;

    int kind = kNoBook;
    // Entries and groups may be added, changed and deleted.
    bool mayChange = false;

    bool IsShared() const { return kind == kSharedBook; }
};
