/*
 * Shows one phone book entry in a modal dialog, to add a new one, change the selected one or only
 * look at it. A row's values are kept twice, as the book holds them and as the edits gave them
 * back after filling; a field counts as changed when its edit differs from the second set. Saving
 * reads the edits, normalizes them, validates, checks that the book can hold the characters and
 * then stores. Normalizing has to come first because it sets the change flags the later steps
 * read. A requested copy to the default book comes last.
 */
#include "CPhonebookEntryDlg.h"

#include <cwctype>
#include <iterator>
#include <string>

#include "ButtonTooltip.h"
#include "DefaultBookPath.h"
#include "EntryFieldRule.h"
#include "HelpLauncher.h"
#include "KorviaUtilities.h"
#include "TextResourceLoader.h"
#include "ValidationMessageDlg.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

namespace {

// PhonebookEntry uses mailbox 0 for none, so the smallest real one is 1. The largest has three
// digits, which agrees with the edit limit in kFields.
constexpr int kMailboxMinimum = 1;
constexpr int kMailboxMaximum = 999;

struct FieldSetup {
    int labelId;
    UINT labelText;
    int editId;
    // One less than the matching array in PhonebookEntry, which also holds the NUL: 31 for
    // name[32], 46 for the numbers, 59 for organization and emailAddress.
    int limit;  // characters
};
// The order is a contract. ValuesOf, the texts in FillFromRow and m_changed use the same
// positions, and the code below names some of them by number: 0 name, 1 fax number, 4 e-mail
// address, 5 mailbox. The first two are the required fields. A field moved here must be moved in
// all those places.
constexpr FieldSetup kFields[] = {
    {IDC_ENTRY_NAME_LABEL, TextId::NameLabel, IDC_ENTRY_NAME, 31},
    {IDC_ENTRY_FAX_LABEL, TextId::FaxNumberLabel, IDC_ENTRY_FAX, 46},
    {IDC_ENTRY_ORGANIZATION_LABEL, TextId::OrganizationLabel, IDC_ENTRY_ORGANIZATION, 59},
    {IDC_ENTRY_PHONE_LABEL, TextId::PhoneNumberLabel, IDC_ENTRY_PHONE, 46},
    {IDC_ENTRY_EMAIL_LABEL, TextId::EmailAddressLabel, IDC_ENTRY_EMAIL, 59},
    {IDC_ENTRY_MAILBOX_LABEL, TextId::MailboxLabel, IDC_ENTRY_MAILBOX, 3},
};

// The previous and next buttons are as large as the other image buttons (in dialog units), with
// a flatter image box for their chevrons.
constexpr int kStepButtonWidth = 15, kStepButtonHeight = 14, kStepImageBoxWidth = 14,
              kStepImageBoxHeight = 11;

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

// The characters of the text that the filter allows, and whether any were left out.
CKString KeepAllowed(const KEdit& filter, const CKString& text, bool& dropped) {
    CKString kept;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t c = text.GetAt(i);
        // The flag is only ever set here, never cleared, so one flag can collect the result of
        // several calls.
        if (filter.IsCharAllowed(c))
            kept += c;
        else
            dropped = true;
    }
    return kept;
}

// The six values in the order of kFields.
CKString* ValuesOf(CPhonebookEntryDlg::Fields& f, size_t i) {
    // The pointer leads into f itself: writing through it changes the field, and it is valid only
    // as long as f. The index must be below 6.
    CKString* values[] = {&f.name,        &f.faxNumber,    &f.organization,
                          &f.phoneNumber, &f.emailAddress, &f.mailbox};
    return values[i];
}
const CKString& ValueOf(const CPhonebookEntryDlg::Fields& f, size_t i) {
    // The cast spares a second table; ValuesOf changes nothing, and the result is const again.
    return *ValuesOf(const_cast<CPhonebookEntryDlg::Fields&>(f), i);
}

// Fax and phone numbers, e-mail addresses and mailboxes are left-to-right text whatever the
// language: in a mirrored dialog their fields would read "+39 10 2513268" as "39 10 2513268+".
// The field is made a left-to-right control (its template aligns it to the right edge).
constexpr int kLeftToRightFields[] = {IDC_ENTRY_FAX, IDC_ENTRY_PHONE, IDC_ENTRY_EMAIL, IDC_ENTRY_MAILBOX};

void ReadLeftToRight(HWND field) {
    const LONG_PTR style = GetWindowLongPtrW(field, GWL_EXSTYLE);
    // Only the three right-to-left bits are cleared; the control's other extended styles stay.
    // What is already drawn does not follow the new style by itself, hence the repaint.
    SetWindowLongPtrW(field, GWL_EXSTYLE, style & ~(WS_EX_LAYOUTRTL | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR));
    InvalidateRect(field, nullptr, TRUE);
}

}  // namespace

CPhonebookEntryDlg::CPhonebookEntryDlg(CPhonebook& model)
    : m_model(model),
      m_rtl(TextResourceLoader::IsRightToLeftLanguage()),
      m_placeholder(Text(TextId::RequiredFieldPlaceholder)) {}

CPhonebookEntryDlg::~CPhonebookEntryDlg() = default;

INT_PTR CPhonebookEntryDlg::Run(HWND owner) { return RunModal(owner, m_rtl ? IDD_ENTRY_RTL : IDD_ENTRY); }

CKString CPhonebookEntryDlg::ClampMailbox(const CKString& text) {
    // An empty mailbox is a valid value, meaning none, and must not turn into 1. Other text gives
    // a number from 1 to 999: " 12x" gives 12, "abc" reads as 0 and gives 1, "-5" gives 1.
    if (text.IsEmpty()) return text;
    // The leading decimal number, as the C library reads one; none reads as 0.
    int i = 0;
    while (i < text.GetLength() && iswspace(text.GetAt(i))) ++i;
    bool negative = false;
    if (text.GetAt(i) == L'+' || text.GetAt(i) == L'-') negative = text.GetAt(i++) == L'-';
    long long value = 0;
    for (; text.GetAt(i) >= L'0' && text.GetAt(i) <= L'9'; ++i) {
        value = value * 10 + (text.GetAt(i) - L'0');
        // Holding the value at 1000 keeps a long row of digits from overflowing while it still
        // counts as too large: "12345" goes 1, 12, 123, then 1234 becomes 1000, 10005 becomes 1000
        // again, and the end result is 999.
        if (value > kMailboxMaximum) value = kMailboxMaximum + 1;  // large enough to clamp
    }
    if (negative) value = -value;
    if (value < kMailboxMinimum) value = kMailboxMinimum;
    if (value > kMailboxMaximum) value = kMailboxMaximum;
    CKString clamped;
    clamped.Format(L"%d", static_cast<int>(value));
    return clamped;
}

// ---------------------------------------------------------------------------------------------
// Messages

INT_PTR CPhonebookEntryDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return TRUE;  // the focus goes to the name field
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_DRAWITEM:
            return BitmapButton::DrawOneOf(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                                           {&m_previousButton, &m_nextButton, &m_helpButton});
        case WM_CLOSE:
            EndDialog(Window(), IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

void CPhonebookEntryDlg::OnInitDialog() {
    HWND window = Window();
    if (m_rtl)
        for (int id : kLeftToRightFields) ReadLeftToRight(GetDlgItem(window, id));
    SetWindowTextW(window, Text(m_addMode ? TextId::NewEntry : TextId::EntryDialogTitle).GetString());
    for (const FieldSetup& field : kFields)
        SetDlgItemTextW(window, field.labelId, Text(field.labelText).GetString());
    SetDlgItemTextW(window, IDC_ENTRY_NAME, m_placeholder.GetString());
    SetDlgItemTextW(window, IDC_ENTRY_FAX, m_placeholder.GetString());
    SetDlgItemTextW(window, IDC_ENTRY_DEFAULT_BOOK, Text(TextId::AddToPersonalPhoneBook).GetString());
    SetDlgItemTextW(window, IDC_ENTRY_PREVIOUS, Text(TextId::PreviousEntry).GetString());
    SetDlgItemTextW(window, IDC_ENTRY_NEXT, Text(TextId::NextEntry).GetString());
    SetDlgItemTextW(window, IDOK, Text(TextId::OkButton).GetString());
    SetDlgItemTextW(window, IDCANCEL, Text(TextId::CancelButton).GetString());

    SetUpButtons();
    SetUpFilters();

    // The copy is offered only while a shared book is open, and the box starts unchecked, so it is
    // made only on request.
    m_offerDefaultBook = m_book.IsShared();
    if (m_offerDefaultBook) {
        CheckDlgButton(window, IDC_ENTRY_DEFAULT_BOOK, BST_UNCHECKED);
        ShowWindow(GetDlgItem(window, IDC_ENTRY_DEFAULT_BOOK), SW_SHOW);
    }

    if (m_addMode) {
        ShowWindow(GetDlgItem(window, IDC_ENTRY_PREVIOUS), SW_HIDE);
        ShowWindow(GetDlgItem(window, IDC_ENTRY_NEXT), SW_HIDE);
    } else {
        // With no row selected (-1) the required fields keep the placeholders set above.
        const int selected = m_model.SelectedIndex();
        if (selected != -1) FillFromRow(selected);
    }

    AddButtonTooltip(window, IDC_ENTRY_PREVIOUS, Text(TextId::PreviousEntry));
    AddButtonTooltip(window, IDC_ENTRY_NEXT, Text(TextId::NextEntry));
    // In add mode both required fields still show the placeholder here, so OK starts disabled.
    UpdateOkButton(false);
}

void CPhonebookEntryDlg::SetUpButtons() {
    HWND window = Window();
    for (BitmapButton* button : {&m_previousButton, &m_nextButton}) {
        button->buttonWidth = kStepButtonWidth;
        button->buttonHeight = kStepButtonHeight;
        button->imageBoxWidth = kStepImageBoxWidth;
        button->imageBoxHeight = kStepImageBoxHeight;
    }
    m_previousButton.SetImages(IDB_PREVIOUS, 0);
    m_nextButton.SetImages(IDB_NEXT, 0);
    m_helpButton.SetImages(IDB_HELP, 0);
    m_previousButton.Attach(window, GetDlgItem(window, IDC_ENTRY_PREVIOUS));
    m_nextButton.Attach(window, GetDlgItem(window, IDC_ENTRY_NEXT));
    m_helpButton.Attach(window, GetDlgItem(window, IDC_HELP_BUTTON));
    SetDlgItemTextW(window, IDC_HELP_BUTTON, Text(TextId::Help).GetString());
}

void CPhonebookEntryDlg::SetUpFilters() {
    HWND window = Window();
    if (m_readOnly) {
        // Nothing can be changed: no limits, no filters.
        for (const FieldSetup& field : kFields)
            SendDlgItemMessageW(window, field.editId, EM_SETREADONLY, TRUE, 0);
        // The filters stay unattached. Normalized marks no field as changed in a read-only dialog
        // and returns before it would ask them.
        return;
    }
    // EM_LIMITTEXT restricts what the user types or pastes; text set by the program may still be
    // longer.
    for (const FieldSetup& field : kFields)
        SendDlgItemMessageW(window, field.editId, EM_LIMITTEXT, field.limit, 0);
    const CKString& faxChars = m_model.AllowedFaxChars();
    const CKString& mailboxChars = m_model.AllowedMailboxChars();
    m_nameFilter.AttachEdit(IDC_ENTRY_NAME, window, nullptr);
    // Brackets mark groups in the lists, so an entry's name must not contain them.
    m_nameFilter.AllowChars(L"|[]", false);
    m_faxFilter.AttachEdit(IDC_ENTRY_FAX, window, &faxChars);
    m_organizationFilter.AttachEdit(IDC_ENTRY_ORGANIZATION, window, nullptr);
    m_organizationFilter.AllowChars(L"|", false);
    m_phoneFilter.AttachEdit(IDC_ENTRY_PHONE, window, &faxChars);
    m_phoneFilter.AllowChars(L"|", false);
    m_emailFilter.AttachEdit(IDC_ENTRY_EMAIL, window, nullptr);
    m_emailFilter.AllowChars(L"|", false);
    m_mailboxFilter.AttachEdit(IDC_ENTRY_MAILBOX, window, &mailboxChars);
    m_namePlaceholder.Attach(window, IDC_ENTRY_NAME, m_placeholder);
    m_faxPlaceholder.Attach(window, IDC_ENTRY_FAX, m_placeholder);
}

void CPhonebookEntryDlg::OnCommand(UINT id, UINT code) {
    switch (id) {
        case IDC_ENTRY_NAME:
        case IDC_ENTRY_FAX:
            // During typing only the OK button follows. The placeholder is put back when the focus
            // leaves, as it would otherwise appear under the cursor as soon as the user empties
            // the field.
            if (code == EN_CHANGE) UpdateOkButton(false);
            if (code == EN_KILLFOCUS) UpdateOkButton(true);
            break;
        case IDC_ENTRY_MAILBOX:
            if (code == EN_KILLFOCUS) ClampMailboxField();
            break;
        case IDOK:
            OnOk();
            break;
        case IDCANCEL:
            EndDialog(Window(), IDCANCEL);
            break;
        case IDC_ENTRY_PREVIOUS:
            // An owner-drawn button also reports double clicks and other events through
            // WM_COMMAND, so the code is checked before stepping.
            if (code == BN_CLICKED) Step(-1);
            break;
        case IDC_ENTRY_NEXT:
            if (code == BN_CLICKED) Step(1);
            break;
        case IDC_HELP_BUTTON:
            if (code == BN_CLICKED) OnHelp();
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Field rules

CKString CPhonebookEntryDlg::ControlText(int id) const {
    HWND control = GetDlgItem(Window(), id);
    // A control that does not exist reads as an empty text.
    const int length = control ? GetWindowTextLengthW(control) : 0;
    if (length <= 0) return CKString();
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    // GetWindowTextLengthW may report more characters than there are, so the count really copied
    // decides the length.
    const int got = GetWindowTextW(control, buffer.data(), length + 1);
    return CKString(buffer.c_str(), got);
}

void CPhonebookEntryDlg::UpdateOkButton(bool focusLeft) {
    HWND window = Window();
    if (focusLeft) {
        if (ControlText(IDC_ENTRY_FAX).IsBlank())
            SetDlgItemTextW(window, IDC_ENTRY_FAX, m_placeholder.GetString());
        if (ControlText(IDC_ENTRY_NAME).IsBlank())
            SetDlgItemTextW(window, IDC_ENTRY_NAME, m_placeholder.GetString());
    }
    CKString faxNumber = ControlText(IDC_ENTRY_FAX);
    // A fax field holding only "()" counts as empty, even while the user is still in it. The local
    // copy is replaced too, because the check below works on it.
    if (faxNumber.CompareNoCase(L"()") == 0) {
        SetDlgItemTextW(window, IDC_ENTRY_FAX, m_placeholder.GetString());
        faxNumber = m_placeholder;
    }
    const bool complete = !PlaceholderField::IsNotGiven(ControlText(IDC_ENTRY_NAME), m_placeholder) &&
                          !PlaceholderField::IsNotGiven(faxNumber, m_placeholder);
    HWND ok = GetDlgItem(window, IDOK);
    // This runs on each change of the two required fields, so the button is touched only when its
    // state really turns.
    if ((IsWindowEnabled(ok) != FALSE) != complete) EnableWindow(ok, complete ? TRUE : FALSE);
}

// Only a mailbox the user changed: a stored one stays as the book holds it.
void CPhonebookEntryDlg::ClampMailboxField() {
    const CKString shown = ControlText(IDC_ENTRY_MAILBOX);
    if (shown.Compare(m_filled.mailbox.GetString()) == 0) return;
    const CKString clamped = ClampMailbox(shown);
    if (clamped.Compare(shown.GetString()) != 0)
        SetDlgItemTextW(Window(), IDC_ENTRY_MAILBOX, clamped.GetString());
}

// Shows a row and makes it the state that later edits are compared with.
void CPhonebookEntryDlg::FillFromRow(int index) {
    HWND window = Window();
    const CKString texts[] = {m_model.GetItemName(index),         m_model.GetItemFax(index),
                              m_model.GetItemOrganization(index), m_model.GetItemPhone(index),
                              m_model.GetItemEmail(index),        m_model.GetItemMailbox(index)};
    for (size_t i = 0; i < std::size(kFields); ++i) {
        SetDlgItemTextW(window, kFields[i].editId, texts[i].GetString());
        *ValuesOf(m_bookValues, i) = texts[i];
    }
    // Read back from the controls instead of copied from the texts, because an edit may not return
    // exactly what it was given. Such a difference would otherwise look like a change by the user
    // and be written to the book.
    m_filled = ReadEdits();
    UpdateOkButton(true);
}

CPhonebookEntryDlg::Fields CPhonebookEntryDlg::ReadEdits() const {
    // The braces fill Fields by position, so this order must match the order of its declaration.
    return {ControlText(IDC_ENTRY_NAME),  ControlText(IDC_ENTRY_FAX),   ControlText(IDC_ENTRY_ORGANIZATION),
            ControlText(IDC_ENTRY_PHONE), ControlText(IDC_ENTRY_EMAIL), ControlText(IDC_ENTRY_MAILBOX)};
}

// Turns the edit texts into the values to store, sets m_changed for each field on the way, and
// puts corrected values back on the screen. Validate, FitsBook and AnyChanged read those flags, so
// they are only meaningful after this call.
CPhonebookEntryDlg::Fields CPhonebookEntryDlg::Normalized(const Fields& shown) {
    Fields fields = shown;
    for (size_t i = 0; i < std::size(kFields); ++i) {
        // In add mode each field counts as changed, since there is no stored value to fall back
        // on; in a read-only dialog none does.
        m_changed[i] =
            !m_readOnly && (m_addMode || ValueOf(shown, i).Compare(ValueOf(m_filled, i).GetString()) != 0);
        // Untouched: the book's own value, whatever the edit made of it.
        if (!m_addMode && !m_changed[i]) *ValuesOf(fields, i) = ValueOf(m_bookValues, i);
    }
    // The placeholder is only display text. It becomes an empty value here so that Validate finds
    // the field missing and it cannot be stored as a name.
    if (m_changed[0] && PlaceholderField::IsNotGiven(fields.name, m_placeholder)) fields.name.Empty();
    if (m_changed[1] && PlaceholderField::IsNotGiven(fields.faxNumber, m_placeholder))
        fields.faxNumber.Empty();
    // With nothing changed the fields are now the book's own values, and no rule may alter those.
    if (!AnyChanged()) return fields;

    // The rule of each changed field, also for a field left by Enter or never left.
    bool dropped = false;
    for (size_t i = 0; i < std::size(kFields); ++i)
        if (m_changed[i]) *ValuesOf(fields, i) = EntryFieldRule::OneLine(ValueOf(fields, i));
    if (m_changed[0]) fields.name = KeepAllowed(m_nameFilter, fields.name, dropped);
    if (m_changed[1]) fields.faxNumber = KeepAllowed(m_faxFilter, fields.faxNumber, dropped);
    // Filtering comes before clamping, which stops at the first character that is no digit. If
    // only digits are allowed, "1a2" becomes "12" and stays 12; clamping first would give 1.
    if (m_changed[5]) fields.mailbox = ClampMailbox(KeepAllowed(m_mailboxFilter, fields.mailbox, dropped));
    // One beep, however many characters were left out of however many fields.
    if (dropped) MessageBeep(0xFFFFFFFF);
    // Checked after the filter, since that may leave only spaces: the name "[ ]" becomes " " and
    // counts as missing.
    if (m_changed[0] && fields.name.IsBlank()) fields.name.Empty();
    if (m_changed[1] && fields.faxNumber.IsBlank()) fields.faxNumber.Empty();

    // The changed fields show what is stored.
    HWND window = Window();
    for (size_t i = 0; i < std::size(kFields); ++i) {
        const CKString& stored = ValueOf(fields, i);
        // A field that already shows its stored value is not written again.
        if (!m_changed[i] || stored.Compare(ValueOf(shown, i).GetString()) == 0) continue;
        // The name and the fax number show the placeholder when empty; the other fields are simply
        // left empty.
        const bool required = i < 2;
        SetDlgItemTextW(window, kFields[i].editId,
                        (required && stored.IsEmpty() ? m_placeholder : stored).GetString());
    }
    return fields;
}

bool CPhonebookEntryDlg::AnyChanged() const {
    for (bool changed : m_changed)
        if (changed) return true;
    return false;
}

// Only a book in the narrow form is limited to the characters of the ANSI code page. Unchanged
// fields are passed over because their values came from this book. The first field that does not
// fit is reported and gets the focus; the others wait for the next try.
bool CPhonebookEntryDlg::FitsBook(const Fields& fields) {
    if (m_model.DB().UseWide()) return true;
    for (size_t i = 0; i < std::size(kFields); ++i) {
        if (!m_changed[i] || EntryFieldRule::AnsiCodePageHolds(ValueOf(fields, i))) continue;
        MessageBeep(MB_ICONWARNING);
        MessageBoxW(Window(), Text(TextId::OldBookCannotHoldCharacters).GetString(),
                    Text(TextId::OldBookCannotHoldCharactersCaption).GetString(),
                    MB_OK | MB_ICONWARNING | (m_rtl ? MB_RTLREADING : 0));
        FocusControl(kFields[i].editId);
        return false;
    }
    return true;
}

void CPhonebookEntryDlg::FocusControl(int id) {
    // WM_NEXTDLGCTL, unlike a bare SetFocus, lets the dialog keep its default button right and
    // select the text of an edit. TRUE says that wParam is a window handle.
    if (HWND control = GetDlgItem(Window(), id))
        SendMessageW(Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

// Checks the name, the fax number and then the e-mail address, and stops at the first problem with
// the focus in that field. The fields are not const because a rejected address is emptied.
bool CPhonebookEntryDlg::Validate(Fields& fields) {
    HICON warning = LoadIconW(nullptr, IDI_WARNING);
    if (fields.name.IsEmpty()) {
        ValidationMessageDlg(TextId::MissingValueCaption, TextId::NameMissingMessage, TextId::CloseButton,
                             warning)
            .Run(Window(), m_rtl);
        FocusControl(IDC_ENTRY_NAME);
        return false;
    }
    if (fields.faxNumber.IsEmpty()) {
        ValidationMessageDlg(TextId::MissingValueCaption, TextId::FaxNumberMissingMessage,
                             TextId::CloseButton, warning)
            .Run(Window(), m_rtl);
        FocusControl(IDC_ENTRY_FAX);
        return false;
    }
    // Only an address the user changed is questioned: a stored one is kept as it is.
    const bool emailChanged = m_addMode || m_readOnly || m_changed[4];
    if (emailChanged && !fields.emailAddress.IsEmpty() &&
        !KorviaUtilities::IsEmailAddressValid(fields.emailAddress)) {
        MessageBeep(MB_ICONWARNING);
        // Owned by this dialog, so nothing here can be pressed again while the question is open.
        const CKString question = FormatText<TextId::EmailQuestion>(fields.emailAddress);
        const int answer =
            MessageBoxW(Window(), question.GetString(), Text(TextId::EmailQuestionCaption).GetString(),
                        MB_YESNO | MB_ICONQUESTION | (m_rtl ? MB_RTLREADING : 0));
        // Yes keeps the unusual address. Any other answer clears it and ends this attempt before
        // anything is stored.
        if (answer != IDYES) {
            fields.emailAddress.Empty();
            SetDlgItemTextW(Window(), IDC_ENTRY_EMAIL, L"");
            FocusControl(IDC_ENTRY_EMAIL);
            return false;
        }
    }
    return true;
}

bool CPhonebookEntryDlg::Store(const Fields& fields) {
    // AddEntry answers with a result code, 0 for success, while ModifySelected answers with a
    // bool. The latter works on the model's selected row, so the selection must still be the row
    // shown.
    if (m_addMode)
        return m_model.AddEntry(fields.name, fields.faxNumber, fields.organization, fields.phoneNumber,
                                fields.emailAddress, fields.mailbox, true, true) == 0;
    return m_model.ModifySelected(fields.name, fields.faxNumber, fields.organization, fields.phoneNumber,
                                  fields.emailAddress, fields.mailbox);
}

// A second model, without lists, for the user's default phone book. The book is to be written:
// it is opened for writing only, and whatever keeps the entry from arriving there is said, with
// the reason (a duplicate or a full book by the binding's own message).
void CPhonebookEntryDlg::AddToDefaultBook(const Fields& fields) {
    CPhonebook defaultBook(Window());
    CKString path;
    if (!DefaultBookPath(path, LoadLibraryW(L"userenv.dll"))) {
        // No path is known yet, so the message names the file alone.
        defaultBook.DB().ShowCopyFailure(0, 1, CKString(L"default.pb"), kpbdb::kResultCannotOpen);
        return;
    }
    defaultBook.DB().PrepareOpen();
    if (!defaultBook.DB().OpenForWriting(path)) {
        defaultBook.DB().ShowCopyFailure(0, 1, path, defaultBook.DB().OpenResult());
        return;
    }
    const int result =
        defaultBook.AddEntry(fields.name, fields.faxNumber, fields.organization, fields.phoneNumber,
                             fields.emailAddress, fields.mailbox, true, true);
    // The result is kept and the book closed first, so it is not held open while a failure message
    // waits for the user.
    defaultBook.CloseBook();
    if (result != kpbdb::kResultOk && result != kpbdb::kResultExists && result != kpbdb::kResultBookFull)
        defaultBook.DB().ShowCopyFailure(0, 1, path, result);
}

// ---------------------------------------------------------------------------------------------
// Commands

bool CPhonebookEntryDlg::SaveChanges() {
    // True from this method means the caller may go on, which includes having had nothing to save.
    // In add mode all fields count as changed, so an attempt always reaches Validate.
    m_fields = Normalized(ReadEdits());
    if (!AnyChanged()) return true;  // the book already holds every value shown
    if (!Validate(m_fields) || !FitsBook(m_fields)) return false;
    if (!Store(m_fields)) {
        FocusControl(IDC_ENTRY_NAME);
        return false;
    }
    // What is stored now is what the fields were filled from.
    if (!m_addMode) {
        // The stored values become the new basis for comparison, so the same changes are not
        // written a second time. An added entry has no row in this dialog, so add mode skips this.
        m_bookValues = m_fields;
        m_filled = ReadEdits();
        for (bool& changed : m_changed) changed = false;
    }
    return true;
}

// Validates once, stores in the open book when something changed, and only then copies to the
// default book.
void CPhonebookEntryDlg::OnOk() {
    const bool copyToDefaultBook =
        m_offerDefaultBook && IsDlgButtonChecked(Window(), IDC_ENTRY_DEFAULT_BOOK) == BST_CHECKED;
    if (m_readOnly) {
        if (copyToDefaultBook) {
            // With nothing marked as changed, Normalized returns the book's own values; the copy
            // is made from those and not from the texts in the edits.
            m_fields = Normalized(ReadEdits());
            if (!Validate(m_fields)) return;
            AddToDefaultBook(m_fields);
        }
        EndDialog(Window(), IDOK);
        return;
    }
    if (!SaveChanges()) return;
    // A failed copy is reported but does not keep the dialog open: the entry is already stored,
    // and in add mode another OK would try to add it again.
    if (copyToDefaultBook) AddToDefaultBook(m_fields);
    EndDialog(Window(), IDOK);
}

void CPhonebookEntryDlg::Step(int direction) {
    if (m_addMode) return;
    const int selected = m_model.SelectedIndex();
    if (selected == -1) return;
    // The changes belong to the row being left, so they are saved while it is still selected. If
    // that fails, the dialog stays on this row.
    if (!m_readOnly && !SaveChanges()) return;
    // Round the list, over entries only.
    const int count = m_model.ItemCount();
    if (count <= 0) return;
    int index = selected;
    do {
        // Adding count keeps the index from going negative: with 5 rows, a step back from row 0
        // gives (0 - 1 + 5) % 5 = 4, and a step forward from row 4 gives 10 % 5 = 0. Groups are
        // passed over, and when there is no other entry the search ends at the row where it began.
        index = (index + direction + count) % count;
    } while (index != selected && !m_model.IsEntryItem(index));
    // Store writes to the model's selection, so it has to move together with the row shown.
    m_model.SelectItem(index);
    FillFromRow(index);
}

void CPhonebookEntryDlg::OnHelp() { OpenHelpTopic(m_addMode ? L"db_new_book_entry" : L"db_book_entry"); }
