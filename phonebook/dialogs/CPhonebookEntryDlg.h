#pragma once
#include <windows.h>

#include "BitmapButton.h"
#include "CKString.h"
#include "CPhonebook.h"
#include "DialogBase.h"
#include "KEdit.h"
#include "OpenBookState.h"
#include "PlaceholderField.h"

// The modal dialog in which one entry is added, edited or only viewed: six fields, each with
// its own character filter and limit, checked before the entry is stored through the model. In
// edit and view modes previous and next walk the entries of the model's current list.
//
// Modes, set before the dialog runs: add (SetAddMode), edit (read-only when the book is), view
// (SetReadOnly). In edit and view modes the model's selected row is the entry shown.
class CPhonebookEntryDlg : public DialogBase {
public:
    // The six field texts, in the order the model takes them.
    struct Fields {
        CKString name, faxNumber, organization, phoneNumber, emailAddress, mailbox;
    };

    explicit CPhonebookEntryDlg(CPhonebook& model);
    ~CPhonebookEntryDlg() override;

    void SetAddMode(bool on) { m_addMode = on; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    // Set only by the main dialog: a shared book there offers the copy to the user's default
    // phone book.
    void SetOpenBook(const OpenBookState& book) { m_book = book; }
    bool IsAddMode() const { return m_addMode; }
    bool IsReadOnly() const { return m_readOnly; }

    // Runs modally, right-to-left when the text language is: IDOK after a successful save (at
    // once in view mode), IDCANCEL otherwise.
    INT_PTR Run(HWND owner);

    // A mailbox as the field keeps it: empty stays empty, else its leading number held to
    // 1..999 (0 when there is none, so 1).
    static CKString ClampMailbox(const CKString& text);

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    void SetUpButtons();
    void SetUpFilters();
    void OnCommand(UINT id, UINT code);
    void OnOk();
    void Step(int direction);
    void OnHelp();

    // The OK state and the "()" rule; with focusLeft the blank name and fax fields also get
    // the placeholder back.
    void UpdateOkButton(bool focusLeft);
    void ClampMailboxField();
    void FillFromRow(int index);

    // The six edits as they read now.
    Fields ReadEdits() const;
    // What is stored. A field the user left as it was filled from the book is the book's value,
    // exactly. A field the user changed follows its field's rule (EntryFieldRule): one line, a
    // required field showing the placeholder is empty, the name without the marks lists give a
    // meaning, the fax number and the mailbox only with the characters of their sets, the
    // mailbox clamped. Sets m_changed.
    Fields Normalized(const Fields& shown);
    bool AnyChanged() const;
    // Missing name or fax number, and the e-mail question. Called once per save.
    bool Validate(Fields& fields);
    // A changed field holds characters that a book of the oldest format cannot store: said,
    // and that field gets the focus.
    bool FitsBook(const Fields& fields);
    // Validates and stores the entry when a field differs from the book (always in add mode);
    // true when there was nothing to store or it was stored.
    bool SaveChanges();
    bool Store(const Fields& fields);
    void AddToDefaultBook(const Fields& fields);
    void FocusControl(int id);
    CKString ControlText(int id) const;

    CPhonebook& m_model;
    OpenBookState m_book;  // no book unless the main dialog tells of one
    bool m_addMode = false;
    bool m_readOnly = false;
    bool m_offerDefaultBook = false;  // check box 1038 is shown
    bool m_rtl;
    CKString m_placeholder;
    Fields m_fields;  // as last read from the edits
    // Edit and view modes: the values of the entry shown, as the model read them from the book,
    // and the edits' texts right after they were filled with them.
    Fields m_bookValues;
    Fields m_filled;
    bool m_changed[6] = {};

    KEdit m_nameFilter, m_faxFilter, m_organizationFilter, m_phoneFilter, m_emailFilter, m_mailboxFilter;
    // Above the filters of the name and fax fields; declared after them, so unhooked first.
    PlaceholderField m_namePlaceholder, m_faxPlaceholder;
    BitmapButton m_previousButton, m_nextButton, m_helpButton;
};
