/*
 * Shows a file's layout on the dialog's controls and takes the user's changes to it. Attach must
 * come first, because the other steps send their messages to the windows it stores. Show then
 * replaces the whole state from a layout; row i of the list stands for element i of m_columns, and
 * the role choice follows the selected row through OnNotify. A change of role is written to
 * m_columns before OnCommand reports it, while the encoding is read from its control when asked
 * for.
 */
#include "ColumnMappingPanel.h"

#include <commctrl.h>

#include <string>

#include "ContactImport.h"
#include "TextResourceLoader.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

namespace {

using Role = ContactHeader::Role;

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

// The roles the user can give any column, in the order the choice lists them.
constexpr std::pair<Role, UINT> kRoles[] = {
    {Role::Skip, TextId::RoleSkip},
    {Role::DisplayName, TextId::RoleDisplayName},
    {Role::Title, TextId::RoleTitle},
    {Role::FirstName, TextId::RoleFirstName},
    {Role::MiddleName, TextId::RoleMiddleName},
    {Role::LastName, TextId::RoleLastName},
    {Role::WorkFax, TextId::RoleWorkFax},
    {Role::HomeFax, TextId::RoleHomeFax},
    {Role::OtherFax, TextId::RoleOtherFax},
    {Role::Organization, TextId::RoleOrganization},
    {Role::WorkPhone, TextId::RoleWorkPhone},
    {Role::MainPhone, TextId::RoleMainPhone},
    {Role::MobilePhone, TextId::RoleMobilePhone},
    {Role::HomePhone, TextId::RoleHomePhone},
    {Role::Email, TextId::RoleEmail},
    {Role::PrimaryEmail, TextId::RolePrimaryEmail},
    {Role::Mailbox, TextId::RoleMailbox},
    {Role::Groups, TextId::RoleGroups},
};

// These roles need a pair number to mean anything, so the table above leaves them out and
// FillRoleChoice adds the one that fits the column.
bool IsPairRole(Role role) {
    return role == Role::PhoneLabel || role == Role::PhoneValue || role == Role::EmailLabel ||
           role == Role::EmailValue;
}

// A choice's item data: the role, and the number of a pair.
LPARAM ItemData(const ContactHeader::Column& column) {
    // The role takes the low 8 bits and the pair number the bits above: pair 3 adds 3 * 256 = 768
    // to the role's value. Role values must therefore stay below 256, and ColumnOf has to split
    // the number in the same way.
    return static_cast<LPARAM>(static_cast<int>(column.role) | (column.pair << 8));
}

ContactHeader::Column ColumnOf(LRESULT data) {
    ContactHeader::Column column;
    column.role = static_cast<Role>(data & 0xFF);
    column.pair = static_cast<int>(data >> 8);
    return column;
}

void AddChoice(HWND combo, const CKString& text, LPARAM data) {
    // The data is attached at the index the control returns, which in a sorted combo box need not
    // be the end. A negative result means the text was not added.
    const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    if (index >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

}  // namespace

void ColumnMappingPanel::Attach(HWND dialog) {
    m_dialog = dialog;
    m_list = GetDlgItem(dialog, IDC_IMPEXP_COLUMNS);
    static constexpr std::pair<int, UINT> kTexts[] = {
        {IDC_IMPEXP_COLUMNS_LABEL, TextId::ImportColumnsLabel},
        {IDC_IMPEXP_ROLE_LABEL, TextId::ImportRoleLabel},
        {IDC_IMPEXP_ENCODING_LABEL, TextId::ImportEncodingLabel},
        {IDC_IMPEXP_PREVIEW_LABEL, TextId::ImportPreviewLabel},
    };
    for (const auto& [id, text] : kTexts) SetDlgItemTextW(dialog, id, Text(text).GetString());

    SendMessageW(m_list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT client = {};
    GetClientRect(m_list, &client);
    // Room for a vertical scroll bar is kept free, so that its appearance in a long list does not
    // force a horizontal one.
    const int width = client.right - client.left - GetSystemMetrics(SM_CXVSCROLL);
    int column = 0;
    for (UINT heading : {TextId::ImportColumnHeader, TextId::ImportFieldHeader}) {
        CKString text = Text(heading);
        LVCOLUMNW info = {};
        info.mask = LVCF_TEXT | LVCF_WIDTH;
        info.cx = width / 2;
        info.pszText = const_cast<wchar_t*>(text.GetString());
        SendMessageW(m_list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column++), reinterpret_cast<LPARAM>(&info));
    }
    HWND encoding = GetDlgItem(dialog, IDC_IMPEXP_ENCODING);
    // In the order of the reader's encodings.
    for (UINT id : {TextId::EncodingAnsi, TextId::EncodingUtf8, TextId::EncodingUtf16LE, TextId::EncodingUtf16BE})
        SendMessageW(encoding, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(id).GetString()));
    // With no file named yet, the preview starts out blank.
    Show(DelimitedTextTransfer::FileLayout(), false, false);
}

void ColumnMappingPanel::Show(const DelimitedTextTransfer::FileLayout& layout, bool named, bool groups) {
    m_header = layout.header;
    // Without a header line the columns are emptied, which also makes HasNameColumn and
    // HasFaxColumn answer false. They are replaced before the list is touched, because UpdateRow
    // and the list's notifications read them.
    m_columns = layout.header ? layout.columns : std::vector<ContactHeader::Column>();
    SendMessageW(m_list, LVM_DELETEALLITEMS, 0, 0);
    for (size_t i = 0; i < m_columns.size(); ++i) {
        // There may be fewer names than columns; such a column gets a row with a blank name, so
        // that rows and columns keep the same indexes.
        std::wstring name = i < layout.names.size() ? layout.names[i] : std::wstring();
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(i);
        item.pszText = name.data();
        SendMessageW(m_list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // The row must exist before its second cell can be set, hence the insertion first.
        UpdateRow(static_cast<int>(i));
    }
    if (!m_columns.empty()) SelectColumn(0);
    // Called directly as well, since with no columns there is no new selection whose notification
    // would clear the old choices.
    FillRoleChoice();
    HWND encoding = GetDlgItem(m_dialog, IDC_IMPEXP_ENCODING);
    // The encoding's numeric value is used as the list index, so the order of the texts in Attach
    // must match the enumeration; -1 clears the selection. CB_SETCURSEL sends no CBN_SELCHANGE, so
    // this is not taken for a change by the user.
    SendMessageW(encoding, CB_SETCURSEL, m_header ? static_cast<WPARAM>(layout.encoding) : static_cast<WPARAM>(-1), 0);
    for (int id : {IDC_IMPEXP_COLUMNS, IDC_IMPEXP_ROLE, IDC_IMPEXP_ENCODING})
        EnableWindow(GetDlgItem(m_dialog, id), m_header ? TRUE : FALSE);
    // The preview depends on a file being named, not on a header line: PreviewText has messages
    // for the other cases too.
    SetDlgItemTextW(m_dialog, IDC_IMPEXP_PREVIEW, named ? PreviewText(layout, groups).GetString() : L"");
}

// Reacts to a new selection in one of the two combo boxes and tells the dialog what has to be read
// again. Other controls and codes give None.
ColumnMappingPanel::Change ColumnMappingPanel::OnCommand(UINT id, UINT code) {
    if (code != CBN_SELCHANGE) return Change::None;
    if (id == IDC_IMPEXP_ENCODING) return m_header ? Change::Encoding : Change::None;
    if (id != IDC_IMPEXP_ROLE) return Change::None;
    const int selected = SelectedColumn();
    HWND role = GetDlgItem(m_dialog, IDC_IMPEXP_ROLE);
    const LRESULT choice = SendMessageW(role, CB_GETCURSEL, 0, 0);
    if (selected < 0 || choice == CB_ERR) return Change::None;
    // The item data carries role and pair number together, so the column is restored without
    // knowing the choice's position. The choices are not refilled here: a pair role just given up
    // is still offered until the next FillRoleChoice.
    m_columns[static_cast<size_t>(selected)] = ColumnOf(SendMessageW(role, CB_GETITEMDATA, static_cast<WPARAM>(choice), 0));
    UpdateRow(selected);
    return Change::Columns;
}

// LVN_ITEMCHANGED also arrives for changes of text or focus. The exclusive or keeps those where
// the selected bit itself flipped, so the UpdateRow calls do not rebuild the role choice.
void ColumnMappingPanel::OnNotify(const NMHDR& header) {
    if (header.hwndFrom != m_list || header.code != LVN_ITEMCHANGED) return;
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    if ((change.uChanged & LVIF_STATE) && ((change.uNewState ^ change.uOldState) & LVIS_SELECTED)) FillRoleChoice();
}

// With nothing selected, as for a file without a header line, the answer is UTF-8.
CsvTextReader::Encoding ColumnMappingPanel::Encoding() const {
    const LRESULT choice = SendDlgItemMessageW(m_dialog, IDC_IMPEXP_ENCODING, CB_GETCURSEL, 0, 0);
    return choice == CB_ERR ? CsvTextReader::Encoding::Utf8 : static_cast<CsvTextReader::Encoding>(choice);
}

// A title is not enough, because ColumnMapping makes no name from a title alone.
bool ColumnMappingPanel::HasNameColumn() const {
    for (const ContactHeader::Column& column : m_columns)
        if (column.role == Role::DisplayName || column.role == Role::FirstName || column.role == Role::MiddleName ||
            column.role == Role::LastName)
            return true;
    return false;
}

// A numbered phone value counts because its label, which may differ from record to record, can say
// that it is a fax. True thus means that a fax number is possible, not that each record has one.
bool ColumnMappingPanel::HasFaxColumn() const {
    for (const ContactHeader::Column& column : m_columns)
        if (column.role == Role::WorkFax || column.role == Role::HomeFax || column.role == Role::OtherFax ||
            column.role == Role::PhoneValue)
            return true;
    return false;
}

void ColumnMappingPanel::FocusColumns() const {
    // A selection the user has already made is kept.
    if (!m_columns.empty() && SelectedColumn() < 0) SelectColumn(0);
    // Sent to the dialog instead of calling SetFocus, so that the dialog manager keeps its default
    // button in step; TRUE says that the first parameter is a window handle.
    SendMessageW(m_dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(m_list), TRUE);
}

void ColumnMappingPanel::SelectColumn(int index) const {
    LVITEMW state = {};
    // The mask limits the change to these two bits and leaves the row's other states alone.
    state.stateMask = state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(m_list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&state));
    SendMessageW(m_list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
}

int ColumnMappingPanel::SelectedColumn() const {
    const LRESULT index = SendMessageW(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    // The index is checked against m_columns because the list can still hold the rows of an
    // earlier file while Show is replacing them.
    return index >= 0 && static_cast<size_t>(index) < m_columns.size() ? static_cast<int>(index) : -1;
}

void ColumnMappingPanel::FillRoleChoice() {
    HWND role = GetDlgItem(m_dialog, IDC_IMPEXP_ROLE);
    // Emptied before the selection is tested, so that with no column selected no stale choices
    // remain.
    SendMessageW(role, CB_RESETCONTENT, 0, 0);
    const int selected = SelectedColumn();
    if (selected < 0) return;
    const ContactHeader::Column current = m_columns[static_cast<size_t>(selected)];
    // Plain roles are stored with pair number 0. A column of such a role must carry 0 as well, or
    // the comparison below would not find its entry.
    for (const auto& [known, text] : kRoles) AddChoice(role, Text(text), ItemData({known, 0}));
    // A column that is, say, the value of phone 2 gets that one extra choice with its own number;
    // other pair numbers are not offered.
    if (IsPairRole(current.role)) AddChoice(role, RoleText(current), ItemData(current));
    const LRESULT count = SendMessageW(role, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        if (SendMessageW(role, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == ItemData(current))
            SendMessageW(role, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
}

void ColumnMappingPanel::UpdateRow(int index) {
    CKString text = RoleText(m_columns[static_cast<size_t>(index)]);
    LVITEMW item = {};
    // Subitem 1 is the second list column, the one that says what the column is imported as.
    item.iSubItem = 1;
    item.pszText = const_cast<wchar_t*>(text.GetString());
    SendMessageW(m_list, LVM_SETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

CKString ColumnMappingPanel::RoleText(const ContactHeader::Column& column) {
    const auto pair = static_cast<uint32_t>(column.pair);
    switch (column.role) {
        case Role::PhoneLabel:
            return FormatText<TextId::RolePhoneLabel>(pair);
        case Role::PhoneValue:
            return FormatText<TextId::RolePhoneValue>(pair);
        case Role::EmailLabel:
            return FormatText<TextId::RoleEmailLabel>(pair);
        case Role::EmailValue:
            return FormatText<TextId::RoleEmailValue>(pair);
        default:
            // The table also supplies the text here, so the list and the role choice use the same
            // words; a role it does not hold is shown as skipped.
            for (const auto& [known, text] : kRoles)
                if (known == column.role) return Text(text);
            return Text(TextId::RoleSkip);
    }
}

CKString ColumnMappingPanel::PreviewText(const DelimitedTextTransfer::FileLayout& layout, bool groups) {
    // The order of these tests matters: a vCard file has no header line yet goes on, a problem
    // hides whatever else was found, and the contact is read after hasContact has confirmed it.
    if (!layout.header && !layout.vcard) return Text(TextId::ImportPreviewNoHeader);
    if (!layout.problem.IsEmpty()) return layout.problem;
    if (!layout.hasContact)
        return layout.vcard ? FormatText<TextId::ImportPreviewNoCardWithFax>(layout.cards)
                            : Text(TextId::ImportPreviewEmpty);
    const ColumnMapping::Contact& contact = layout.first;
    using Field = ContactImport::Field;
    // Without a fax number the message identifies the contact by its name, else its e-mail
    // address, else its organization. Returning here also ensures that faxes.front() below has an
    // element.
    if (contact.faxes.empty()) {
        std::wstring known = !contact.name.empty() ? contact.name : !contact.email.empty() ? contact.email : contact.organization;
        return FormatText<TextId::ImportPreviewNoFax>(ContactImport::StoredValue(known, Field::Name));
    }
    CKString text;
    // Leaves out empty values and puts the line break in front of each line but the first, so the
    // text neither begins nor ends with an empty line.
    const auto line = [&](UINT label, const CKString& value) {
        if (value.IsEmpty()) return;
        if (!text.IsEmpty()) text += L"\r\n";
        text += Text(label) + L": " + value;
    };
    // Values pass through StoredValue so that the preview shows them as the import stores them,
    // not as the file spells them.
    line(TextId::FieldName, ContactImport::StoredValue(contact.name, Field::Name));
    line(TextId::FieldFaxNumber, ContactImport::StoredValue(contact.faxes.front(), Field::FaxNumber));
    line(TextId::FieldOrganization, ContactImport::StoredValue(contact.organization, Field::Organization));
    line(TextId::FieldPhoneNumber, ContactImport::StoredValue(contact.phone, Field::PhoneNumber));
    line(TextId::FieldEmailAddress, ContactImport::StoredValue(contact.email, Field::EmailAddress));
    line(TextId::FieldMailbox, ContactImport::StoredValue(contact.mailbox, Field::Mailbox));
    if (groups) {
        CKString names;
        for (const std::wstring& group : contact.groups) names += (names.IsEmpty() ? L"" : L", ") + CKString(group.c_str());
        line(TextId::RoleGroups, names);
    }
    // The first number is already shown, so a contact with three fax numbers reports 2 more.
    if (contact.faxes.size() > 1)
        text += L"\r\n\r\n" + FormatText<TextId::ImportPreviewMoreFaxes>(static_cast<uint32_t>(contact.faxes.size() - 1));
    // A vCard file is read whole to be shown: what all of it makes.
    if (layout.vcard) text += L"\r\n\r\n" + FormatText<TextId::ImportPreviewCards>(layout.cards, layout.entries);
    return text;
}
