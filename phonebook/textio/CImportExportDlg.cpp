/*
 * Runs the modal dialog that imports a text or vCard file into a phone book or exports the book to
 * a file. The controls write the user's choices into m_transfer, which does the file work when
 * OnOk calls ImportFile or ExportFile. For import, a path goes through InspectPath to Reinspect,
 * which stores the file's layout in m_layout and then sets the group box, the enabled controls and
 * the column panel from it. Changing the delimiter, a column's role or the encoding changes the
 * transfer's header choices and leads back to Reinspect. The list box itself holds the order and
 * check marks of the fields, and FieldItems reads them back when they are needed.
 */
#include "CImportExportDlg.h"

#include <string>

#include "ButtonTooltip.h"
#include "CPhonebook.h"
#include "HelpLauncher.h"
#include "MessageDialog.h"
#include "ModuleInstance.h"
#include "TextResourceLoader.h"
#include "UIFileSelectionDialog.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

namespace {

constexpr const wchar_t* kCr = L"\r";
constexpr const wchar_t* kCrLf = L"\r\n";
constexpr const wchar_t* kFormFeed = L"\f";
constexpr const wchar_t* kComma = L",";
constexpr const wchar_t* kTab = L"\t";
// Positions in the combo boxes, CR LF and comma. Setting a selection by message sends no
// CBN_SELCHANGE, so the transfer is not told of them: they have to agree with the default
// delimiters the constructor gives it.
constexpr int kInitialRecordChoice = 1;
constexpr int kInitialFieldChoice = 0;

CKString Text(UINT id) { return TextResourceLoader::LoadStringW(id); }

}  // namespace

// The transfer gets its defaults here, before there is a window; OnInitDialog later sets the check
// boxes from what the transfer holds. The owner window is null until then.
CImportExportDlg::CImportExportDlg(int mode, CPhonebook& model, bool unicodeBook, int capacity)
    : m_mode(mode),
      m_model(model),
      m_unicodeBook(unicodeBook),
      m_capacity(capacity),
      m_rtl(TextResourceLoader::IsRightToLeftLanguage()),
      m_transfer(model, nullptr) {
    m_transfer.SetUseUtf8(unicodeBook);
    m_transfer.SetCapacity(capacity);
    m_transfer.SetRecordDelimiter(DelimitedTextTransfer::kDefaultRecordDelimiter);
    m_transfer.SetFieldDelimiter(DelimitedTextTransfer::kDefaultFieldDelimiter);
    m_transfer.SetFields(DelimitedTextTransfer::DefaultFields(mode == kImport));
    m_picture.SetTransparentColor(BitmapButton::kTransparentColor);
}

// The window goes first, while the members are still alive, because messages sent during its
// destruction, such as WM_DELETEITEM, can still reach m_fieldList.
CImportExportDlg::~CImportExportDlg() {
    if (HWND window = Window()) DestroyWindow(window);
}

// m_pictureBitmap keeps the handle and m_picture paints with it, so both are replaced together.
// Zero width and height load the bitmap in its own size.
void CImportExportDlg::SetPicture(UINT bitmapId) {
    m_pictureBitmap.reset(
        LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, 0));
    m_picture.SetBitmap(static_cast<HBITMAP>(m_pictureBitmap.get()));
}

// Import has its own pair of templates, with room for the column panel; OnInitDialog attaches that
// panel in import mode only, so mode and template must match.
INT_PTR CImportExportDlg::Run(HWND owner) {
    if (m_mode == kImport) return RunModal(owner, m_rtl ? IDD_IMPORT_RTL : IDD_IMPORT);
    return RunModal(owner, m_rtl ? IDD_IMPORT_EXPORT_RTL : IDD_IMPORT_EXPORT);
}

// ---------------------------------------------------------------------------------------------
// Messages

INT_PTR CImportExportDlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            return TRUE;
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        // The four picture buttons are tried first; a draw request that belongs to none of them
        // goes on to the check list, which is owner-drawn too.
        case WM_DRAWITEM:
            if (BitmapButton::DrawOneOf(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                                        {&m_browseButton, &m_upButton, &m_downButton, &m_helpButton}))
                return TRUE;
            return m_fieldList.ForwardFromOwner(message, wParam, lParam) ? TRUE : FALSE;
        case WM_NOTIFY:
            // The panel is attached for import only, so its notifications are passed on in that
            // mode alone.
            if (m_mode == kImport) m_panel.OnNotify(*reinterpret_cast<const NMHDR*>(lParam));
            return FALSE;
        case WM_DELETEITEM:
            return m_fieldList.ForwardFromOwner(message, wParam, lParam) ? TRUE : FALSE;
        case WM_PAINT:
            TransparentPicture::PaintDialog(Window(), {{m_picture, IDC_IMPEXP_PICTURE}});
            return TRUE;
        case WM_CLOSE:
            EndDialog(Window(), IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

// Order matters here: the list is attached before it is filled, the panel before InspectPath shows
// a layout in it, and the buttons get their images before UpdateMoveButtons sets their state.
void CImportExportDlg::OnInitDialog() {
    HWND window = Window();
    m_transfer.SetOwner(window);
    m_fieldList.Attach(GetDlgItem(window, IDC_IMPEXP_FIELDS));

    SetWindowTextW(window, Text(m_mode == kImport ? TextId::ImportTitle : TextId::ExportTitle).GetString());
    static constexpr std::pair<int, UINT> kTexts[] = {
        {IDC_IMPEXP_FILE_LABEL, TextId::FileNameLabel},
        {IDC_IMPEXP_BROWSE, TextId::BrowseTooltip},
        {IDC_IMPEXP_RECORD_LABEL, TextId::RecordDelimiterLabel},
        {IDC_IMPEXP_FIELD_LABEL, TextId::FieldDelimiterLabel},
        {IDC_IMPEXP_FIELDS_LABEL, TextId::FieldListLabel},
        {IDC_IMPEXP_UP, TextId::MoveFieldUp},
        {IDC_IMPEXP_DOWN, TextId::MoveFieldDown},
        {IDC_IMPEXP_UTF8, TextId::FileIsUtf8},
        {IDC_IMPEXP_HEADER, TextId::ExportHeaderLine},
        {IDC_IMPEXP_HEADER_NAMES, TextId::ExportOtherAddressBookNames},
        {IDC_IMPEXP_GROUPS, TextId::ImportGroupsCheckBox},
        {IDOK, TextId::OkButton},
        {IDCANCEL, TextId::CancelButton},
        {IDC_IMPEXP_HELP, TextId::Help},
    };
    for (const auto& [id, text] : kTexts) SetDlgItemTextW(window, id, Text(text).GetString());

    // The order of adding is the position OnRecordChoice tests: 0 is CR, 1 is CR LF, 2 is form
    // feed, and the custom entry comes last. A new delimiter needs a change in both places.
    for (UINT id : {TextId::DelimiterCr, TextId::DelimiterCrLf, TextId::DelimiterFormFeed,
                    TextId::CustomRecordDelimiter})
        SendDlgItemMessageW(window, IDC_IMPEXP_RECORD_CHOICE, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(Text(id).GetString()));
    SendDlgItemMessageW(window, IDC_IMPEXP_RECORD_CHOICE, CB_SETCURSEL, kInitialRecordChoice, 0);
    // Same rule for OnFieldChoice and ShowHeaderMode: 0 is comma, 1 is tab, then custom.
    for (UINT id : {TextId::DelimiterComma, TextId::DelimiterTab, TextId::CustomFieldDelimiter})
        SendDlgItemMessageW(window, IDC_IMPEXP_FIELD_CHOICE, CB_ADDSTRING, 0,
                            reinterpret_cast<LPARAM>(Text(id).GetString()));
    SendDlgItemMessageW(window, IDC_IMPEXP_FIELD_CHOICE, CB_SETCURSEL, kInitialFieldChoice, 0);
    FillFieldList();

    SendDlgItemMessageW(window, IDC_IMPEXP_RECORD_CUSTOM, EM_LIMITTEXT, kCustomDelimiterLimit, 0);
    SendDlgItemMessageW(window, IDC_IMPEXP_FIELD_CUSTOM, EM_LIMITTEXT, kCustomDelimiterLimit, 0);

    // Ties a button member to its control and its two images; 0 stands for no disabled image, as
    // for the help button, which this dialog does not disable.
    struct ButtonSetup {
        BitmapButton& button;
        int id;
        UINT normal, disabled;
    };
    const ButtonSetup buttons[] = {
        {m_browseButton, IDC_IMPEXP_BROWSE, IDB_BROWSE, IDB_BROWSE_DISABLED},
        {m_upButton, IDC_IMPEXP_UP, IDB_MOVE_UP, IDB_MOVE_UP_DISABLED},
        {m_downButton, IDC_IMPEXP_DOWN, IDB_MOVE_DOWN, IDB_MOVE_DOWN_DISABLED},
        {m_helpButton, IDC_IMPEXP_HELP, IDB_HELP, 0},
    };
    for (const ButtonSetup& setup : buttons) {
        setup.button.SetImages(setup.normal, setup.disabled);
        setup.button.Attach(window, GetDlgItem(window, setup.id));
    }
    AddButtonTooltip(window, IDC_IMPEXP_BROWSE, Text(TextId::BrowseTooltip));
    AddButtonTooltip(window, IDC_IMPEXP_UP, Text(TextId::MoveFieldUp));
    AddButtonTooltip(window, IDC_IMPEXP_DOWN, Text(TextId::MoveFieldDown));

    UpdateMoveButtons();

    HWND utf8 = GetDlgItem(window, IDC_IMPEXP_UTF8);
    // The box is offered only for a Unicode book. It is disabled as well as hidden, since a hidden
    // control can still answer its keyboard shortcut.
    if (m_unicodeBook) {
        ShowWindow(utf8, SW_SHOW);
        EnableWindow(utf8, TRUE);
        CheckDlgButton(window, IDC_IMPEXP_UTF8, m_transfer.UseUtf8() ? BST_CHECKED : BST_UNCHECKED);
    } else {
        ShowWindow(utf8, SW_HIDE);
        EnableWindow(utf8, FALSE);
    }
    // Export only, off at first: the file stays as it always was unless the user asks.
    HWND header = GetDlgItem(window, IDC_IMPEXP_HEADER);
    const bool exporting = m_mode == kExport;
    ShowWindow(header, exporting ? SW_SHOW : SW_HIDE);
    EnableWindow(header, exporting ? TRUE : FALSE);
    CheckDlgButton(window, IDC_IMPEXP_HEADER, m_transfer.WriteHeader() ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, IDC_IMPEXP_HEADER_NAMES, m_transfer.OtherAddressBookNames() ? BST_CHECKED : BST_UNCHECKED);
    // The choice of names concerns the header line, so it can be changed only while that line is
    // to be written; OnCommand keeps this up when the header box is clicked.
    EnableWindow(GetDlgItem(window, IDC_IMPEXP_HEADER_NAMES), m_transfer.WriteHeader() ? TRUE : FALSE);
    ShowWindow(GetDlgItem(window, IDC_IMPEXP_GROUPS), exporting ? SW_HIDE : SW_SHOW);
    if (!exporting) m_panel.Attach(window);
    // With the path still empty this puts an import into its starting state: group box off,
    // delimiter and field choices open. For export it returns at once.
    InspectPath();
}

// Uses the same default fields the constructor gave the transfer, so list and transfer start out
// equal. A row the list box refuses returns a negative index and gets no check mark.
void CImportExportDlg::FillFieldList() {
    HWND list = m_fieldList.Window();
    for (const DelimitedTextTransfer::FieldItem& item : DelimitedTextTransfer::DefaultFields(m_mode == kImport)) {
        const LRESULT index = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.label.GetString()));
        if (index >= 0) m_fieldList.SetCheck(static_cast<int>(index), item.checked ? 1 : 0);
    }
}

// Most choices reach the transfer at once. The group box, the field list and the path are read
// again in OnOk, and text typed as a custom delimiter waits for the edit to lose the focus or for
// OK.
void CImportExportDlg::OnCommand(UINT id, UINT code) {
    switch (id) {
        case IDC_IMPEXP_BROWSE:
            if (code == BN_CLICKED) OnBrowse();
            break;
        case IDC_IMPEXP_RECORD_CHOICE:
            if (code == CBN_SELCHANGE) OnRecordChoice();
            break;
        case IDC_IMPEXP_FIELD_CHOICE:
            if (code == CBN_SELCHANGE) OnFieldChoice();
            break;
        case IDC_IMPEXP_RECORD_CUSTOM:
        case IDC_IMPEXP_FIELD_CUSTOM:
            if (code == EN_KILLFOCUS) CommitCustomEdit(static_cast<int>(id));
            break;
        case IDC_IMPEXP_FIELDS:
            if (code == LBN_SELCHANGE) UpdateMoveButtons();
            break;
        case IDC_IMPEXP_UP:
            if (code == BN_CLICKED) MoveSelectedField(-1);
            break;
        case IDC_IMPEXP_DOWN:
            if (code == BN_CLICKED) MoveSelectedField(1);
            break;
        case IDC_IMPEXP_UTF8:
            if (code == BN_CLICKED)
                m_transfer.SetUseUtf8(IsDlgButtonChecked(Window(), IDC_IMPEXP_UTF8) == BST_CHECKED);
            break;
        case IDC_IMPEXP_PATH:
            if (code == EN_KILLFOCUS) InspectPath();
            break;
        case IDC_IMPEXP_ROLE:
        case IDC_IMPEXP_ENCODING:
            // The panel tells what kind of change the notification made; OnPanelChange ignores
            // None, so unrelated codes from the two combo boxes cost no reading of the file.
            if (m_mode == kImport) OnPanelChange(m_panel.OnCommand(id, code));
            break;
        case IDC_IMPEXP_GROUPS:
            // The first entry shows its groups only when they are imported.
            if (code == BN_CLICKED && m_mode == kImport)
                m_panel.Show(m_layout, !m_inspectedPath.IsBlank(),
                             IsDlgButtonChecked(Window(), IDC_IMPEXP_GROUPS) == BST_CHECKED);
            break;
        case IDC_IMPEXP_HEADER:
            if (code == BN_CLICKED) {
                m_transfer.SetWriteHeader(IsDlgButtonChecked(Window(), IDC_IMPEXP_HEADER) == BST_CHECKED);
                EnableWindow(GetDlgItem(Window(), IDC_IMPEXP_HEADER_NAMES), m_transfer.WriteHeader() ? TRUE : FALSE);
            }
            break;
        case IDC_IMPEXP_HEADER_NAMES:
            if (code == BN_CLICKED)
                m_transfer.SetOtherAddressBookNames(IsDlgButtonChecked(Window(), IDC_IMPEXP_HEADER_NAMES) == BST_CHECKED);
            break;
        case IDC_IMPEXP_HELP:
            if (code == BN_CLICKED) OpenHelpTopic(m_mode == kImport ? L"db_import_book" : L"db_export_book");
            break;
        case IDOK:
            OnOk();
            break;
        case IDCANCEL:
            EndDialog(Window(), IDCANCEL);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Field list

void CImportExportDlg::UpdateMoveButtons() {
    HWND list = m_fieldList.Window();
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    const bool up = selected != LB_ERR && selected > 0;
    // With five rows, row 4 gives 5 < 5 and cannot go down. LB_ERR is -1 and needs its own test:
    // -1 + 1 is 0, which would pass as less than the count.
    const bool down = selected != LB_ERR && selected + 1 < count;
    HWND upButton = GetDlgItem(Window(), IDC_IMPEXP_UP);
    HWND downButton = GetDlgItem(Window(), IDC_IMPEXP_DOWN);
    // A button that goes grey under the keyboard focus hands it to the list.
    const HWND focus = GetFocus();
    if ((focus == upButton && !up) || (focus == downButton && !down)) SetFocus(list);
    EnableWindow(upButton, up ? TRUE : FALSE);
    EnableWindow(downButton, down ? TRUE : FALSE);
}

// Moves the selected row by deleting it and inserting it again at the target position; step is -1
// for up and 1 for down. Without a selection, or at the end of the list, nothing happens.
void CImportExportDlg::MoveSelectedField(int step) {
    HWND list = m_fieldList.Window();
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    if (selected == LB_ERR) return;
    const LRESULT target = selected + step;
    if (target < 0 || target >= count) return;
    // Label and check mark are taken before the row is deleted, since they go with it.
    const CKString label = FieldItems()[static_cast<size_t>(selected)].label;
    const int state = m_fieldList.GetCheck(static_cast<int>(selected));
    SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
    // The target needs no correction for the deleted row. Moving B down in A, B, C: target is 2,
    // deleting leaves A, C, and inserting at 2 gives A, C, B.
    const LRESULT inserted =
        SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(target), reinterpret_cast<LPARAM>(label.GetString()));
    if (inserted >= 0) {
        m_fieldList.SetCheck(static_cast<int>(inserted), state);
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(inserted), 0);
    }
    UpdateMoveButtons();
}

// Returns one item for each row in list order, so an index into the result is also a row number;
// MoveSelectedField, FindField and OnOk depend on that.
std::vector<DelimitedTextTransfer::FieldItem> CImportExportDlg::FieldItems() const {
    std::vector<DelimitedTextTransfer::FieldItem> items;
    HWND list = m_fieldList.Window();
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT index = 0; index < count; ++index) {
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
        // LB_GETTEXTLEN does not count the terminator, hence one more character. An empty row, or
        // an error of -1, still yields an item with an empty label and so keeps the indexes in
        // step.
        std::wstring text(length > 0 ? static_cast<size_t>(length) + 1 : 1, L'\0');
        if (length > 0) SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
        items.push_back({CKString(text.c_str()), m_fieldList.GetCheck(static_cast<int>(index)) != 0});
    }
    return items;
}

// The rows carry no field id: the field is recognised by its label, so the label texts must stay
// those FieldOfLabel knows. Gives the row whether it is checked or not, or -1 when the list lacks
// the field.
int CImportExportDlg::FindField(DelimitedTextTransfer::Field field) const {
    const std::vector<DelimitedTextTransfer::FieldItem> items = FieldItems();
    for (size_t index = 0; index < items.size(); ++index)
        if (DelimitedTextTransfer::FieldOfLabel(items[index].label) == field) return static_cast<int>(index);
    return -1;
}

// An index of -1, as FindField may return, clears the selection; both move buttons then go grey
// and the list still gets the focus.
void CImportExportDlg::SelectFieldAndFocus(int index) {
    HWND list = m_fieldList.Window();
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    UpdateMoveButtons();
    FocusControl(IDC_IMPEXP_FIELDS);
}

// ---------------------------------------------------------------------------------------------
// Delimiters

void CImportExportDlg::OnRecordChoice() {
    const LRESULT choice = SendDlgItemMessageW(Window(), IDC_IMPEXP_RECORD_CHOICE, CB_GETCURSEL, 0, 0);
    // The transfer keeps its present delimiter, shown in the edit as a starting point, until
    // CommitCustomEdit takes over what the user typed.
    if (choice == kRecordChoiceCustom) {
        ShowCustomEdit(IDC_IMPEXP_RECORD_CUSTOM, m_transfer.RecordDelimiter());
        return;
    }
    // Everything but 0 and 2 means CR LF here, including CB_ERR when nothing is selected.
    m_transfer.SetRecordDelimiter(choice == 0 ? kCr : choice == 2 ? kFormFeed : kCrLf);
    ShowWindow(GetDlgItem(Window(), IDC_IMPEXP_RECORD_CUSTOM), SW_HIDE);
}

void CImportExportDlg::OnFieldChoice() {
    const LRESULT choice = SendDlgItemMessageW(Window(), IDC_IMPEXP_FIELD_CHOICE, CB_GETCURSEL, 0, 0);
    if (choice == kFieldChoiceCustom) {
        ShowCustomEdit(IDC_IMPEXP_FIELD_CUSTOM, m_transfer.FieldDelimiter());
        return;
    }
    // A copy of the old delimiter, taken before it is replaced: FieldDelimiterChanged compares the
    // two to decide whether the file must be read again. The record delimiter needs no such step.
    const CKString before = m_transfer.FieldDelimiter();
    m_transfer.SetFieldDelimiter(choice == 1 ? kTab : kComma);
    ShowWindow(GetDlgItem(Window(), IDC_IMPEXP_FIELD_CUSTOM), SW_HIDE);
    FieldDelimiterChanged(before);
}

void CImportExportDlg::ShowCustomEdit(int editId, const CKString& delimiter) {
    HWND edit = GetDlgItem(Window(), editId);
    SetWindowTextW(edit, delimiter.GetString());
    ShowWindow(edit, SW_SHOW);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    FocusControl(editId);
}

// Takes over a custom delimiter on loss of focus and once more from OnOk, so it must bear being
// repeated. A hidden edit means a fixed choice is in force, and its old text must not replace
// that.
void CImportExportDlg::CommitCustomEdit(int editId) {
    HWND edit = GetDlgItem(Window(), editId);
    if (!edit || !IsWindowVisible(edit)) return;
    const bool record = editId == IDC_IMPEXP_RECORD_CUSTOM;
    const CKString text = ItemText(editId);
    const CKString before = m_transfer.FieldDelimiter();
    if (!text.IsEmpty()) {
        if (record) {
            m_transfer.SetRecordDelimiter(text);
        } else {
            m_transfer.SetFieldDelimiter(text);
            FieldDelimiterChanged(before);
        }
        return;
    }
    // An emptied edit falls back to the first entry of its box: CR for records, comma for fields.
    // For records that is not the CR LF the dialog starts with. The transfer is set by hand
    // because CB_SETCURSEL sends no notification.
    const int choice = record ? IDC_IMPEXP_RECORD_CHOICE : IDC_IMPEXP_FIELD_CHOICE;
    SendDlgItemMessageW(Window(), choice, CB_SETCURSEL, 0, 0);
    ShowWindow(edit, SW_HIDE);
    if (record) {
        m_transfer.SetRecordDelimiter(kCr);
    } else {
        m_transfer.SetFieldDelimiter(kComma);
        FieldDelimiterChanged(before);
    }
}

// ---------------------------------------------------------------------------------------------
// Browse and OK

void CImportExportDlg::OnBrowse() {
    const bool import = m_mode == kImport;
    const DWORD flags = import ? OFN_HIDEREADONLY
                               : OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
    UIFileSelectionDialog dialog(
        UIFileSelectionDialog::kOpen, L"csv", L"", flags,
        UIFileSelectionDialog::BuildFilter(
            {TextId::CsvFilesFilter, TextId::TextFilesFilter, TextId::VCardFilesFilter, TextId::AllFilesFilter},
            {CKString(L"*.csv"), CKString(L"*.txt"), CKString(L"*.vcf"), CKString(L"*.*")}),
        Window());
    dialog.SetDialogTitle(Text(import ? TextId::ImportFileDialogTitle : TextId::ExportFileDialogTitle));
    DWORD error = 0;
    if (!dialog.Run(error)) return;
    const CKString path = dialog.GetPath();
    if (!path.IsEmpty()) SetDlgItemTextW(Window(), IDC_IMPEXP_PATH, path.GetString());
    // Setting the text by code raises no EN_KILLFOCUS on the path edit, so the new file is
    // inspected here.
    InspectPath();
}

// Reached from loss of focus, browsing and OK. The same path again does nothing, so the columns
// and encoding the user has chosen for the file survive; an empty path always goes on, to clear
// what an earlier file left.
void CImportExportDlg::InspectPath() {
    if (m_mode != kImport) return;
    const CKString path = ItemText(IDC_IMPEXP_PATH);
    if (m_inspectedPath.Compare(path) == 0 && !path.IsEmpty()) return;
    m_inspectedPath = path;
    // A new file is read as it shows itself.
    m_transfer.SetHeaderChoices(DelimitedTextTransfer::HeaderChoices());
    // An empty layout has no group column in it, so Reinspect sees a new file's groups as newly
    // appeared and turns the box on, even if the user turned it off for the file before.
    m_layout = DelimitedTextTransfer::FileLayout();
    Reinspect();
}

// Reads the file again under the present header choices and brings the whole dialog in line with
// the result. The path stays the same, so callers store changed choices in the transfer first.
void CImportExportDlg::Reinspect() {
    // Must be read before m_layout is replaced. From no groups to groups the box is checked, from
    // groups to groups it is left alone, and without groups it is cleared.
    const bool hadGroups = m_layout.groups;
    m_layout = m_inspectedPath.IsBlank() ? DelimitedTextTransfer::FileLayout() : m_transfer.InspectFile(m_inspectedPath);
    m_fileNamesItsColumns = m_layout.header;
    // A file with a group column starts with the box on; without one the box has nothing to do.
    // A box the user turned off stays off while the file keeps its group column.
    const bool groups = m_layout.groups;
    EnableWindow(GetDlgItem(Window(), IDC_IMPEXP_GROUPS), groups ? TRUE : FALSE);
    if (groups != hadGroups || !groups)
        CheckDlgButton(Window(), IDC_IMPEXP_GROUPS, groups ? BST_CHECKED : BST_UNCHECKED);
    ShowHeaderMode();
    // Comes last, because the preview depends on the group box as it has just been set.
    m_panel.Show(m_layout, !m_inspectedPath.IsBlank(), IsDlgButtonChecked(Window(), IDC_IMPEXP_GROUPS) == BST_CHECKED);
}

// Sets one of three states: a plain file leaves all choices open, a file with a header line leaves
// only the field delimiter, and a vCard leaves none.
void CImportExportDlg::ShowHeaderMode() {
    HWND window = Window();
    // A vCard names its own fields and has no delimiters: none of these choices is used.
    const bool vcard = m_layout.vcard;
    const BOOL byChoices = m_fileNamesItsColumns || vcard ? FALSE : TRUE;
    for (int id : {IDC_IMPEXP_RECORD_LABEL, IDC_IMPEXP_RECORD_CHOICE, IDC_IMPEXP_RECORD_CUSTOM, IDC_IMPEXP_FIELDS_LABEL,
                   IDC_IMPEXP_FIELDS})
        EnableWindow(GetDlgItem(window, id), byChoices);
    for (int id : {IDC_IMPEXP_FIELD_LABEL, IDC_IMPEXP_FIELD_CHOICE, IDC_IMPEXP_FIELD_CUSTOM})
        EnableWindow(GetDlgItem(window, id), vcard ? FALSE : TRUE);
    // For a file with a header line the encoding is chosen in the panel instead. The box also
    // needs a Unicode book, as in OnInitDialog.
    EnableWindow(GetDlgItem(window, IDC_IMPEXP_UTF8), byChoices && m_unicodeBook ? TRUE : FALSE);
    if (byChoices) {
        // The move buttons depend on the selected row, so they cannot simply be enabled with the
        // rest.
        UpdateMoveButtons();
        return;
    }
    for (int id : {IDC_IMPEXP_UP, IDC_IMPEXP_DOWN}) EnableWindow(GetDlgItem(window, id), FALSE);
    if (vcard) return;
    // The delimiter the file is read by, shown where the user can change it.
    const wchar_t delimiter = m_layout.delimiter;
    // A semicolon, for example, is neither comma nor tab: the box goes to the custom entry and the
    // edit appears with ";" in it.
    const int choice = delimiter == L',' ? 0 : delimiter == L'\t' ? 1 : kFieldChoiceCustom;
    SendDlgItemMessageW(window, IDC_IMPEXP_FIELD_CHOICE, CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
    const CKString text(std::wstring(1, delimiter));
    // Set directly and not through FieldDelimiterChanged, which would call Reinspect again from
    // within it. The transfer now agrees with the display, so a later CommitCustomEdit finds no
    // change.
    m_transfer.SetFieldDelimiter(text);
    HWND custom = GetDlgItem(window, IDC_IMPEXP_FIELD_CUSTOM);
    if (choice == kFieldChoiceCustom) SetWindowTextW(custom, text.GetString());
    ShowWindow(custom, choice == kFieldChoiceCustom ? SW_SHOW : SW_HIDE);
}

// Reads the file again after the user changed the field delimiter. An unchanged delimiter is
// turned away first: CommitCustomEdit calls this on each loss of focus with text in the edit, and
// another reading would throw away the column choices.
void CImportExportDlg::FieldDelimiterChanged(const CKString& before) {
    if (m_mode != kImport || m_inspectedPath.IsBlank() || m_transfer.FieldDelimiter() == before) return;
    DelimitedTextTransfer::HeaderChoices choices = m_transfer.GetHeaderChoices();
    // Only a file read by its header line, or one that lost it by the user's delimiter, is read
    // again: detection has tried the usual delimiters on any other file already.
    if (!m_fileNamesItsColumns && !choices.delimiterChosen) return;
    const CKString& delimiter = m_transfer.FieldDelimiter();
    choices.delimiterChosen = true;
    // The header choices hold a single character: ";" is passed as it is, while a longer delimiter
    // such as "||" becomes L'\0'. delimiterChosen stays set either way, so the next change is read
    // again even if this one lost the header line.
    choices.delimiter = delimiter.GetLength() == 1 ? delimiter.GetAt(0) : L'\0';
    choices.columns.clear();  // the columns of another reading
    m_transfer.SetHeaderChoices(choices);
    Reinspect();
}

// Stores what the user changed in the panel and reads the file again by it. A change of columns
// keeps the encoding and delimiter already chosen, since the rest of the choices is copied back.
void CImportExportDlg::OnPanelChange(ColumnMappingPanel::Change change) {
    if (change == ColumnMappingPanel::Change::None) return;
    DelimitedTextTransfer::HeaderChoices choices = m_transfer.GetHeaderChoices();
    if (change == ColumnMappingPanel::Change::Encoding) {
        choices.encodingChosen = true;
        choices.encoding = m_panel.Encoding();
        choices.columns.clear();  // the names may read otherwise now
    } else {
        choices.columns = m_panel.Columns();
    }
    m_transfer.SetHeaderChoices(choices);
    // Noted before Reinspect, which shows the layout in the panel anew.
    const int selected = m_panel.SelectedColumn();
    Reinspect();
    // The user goes on with the column after changing it.
    if (change == ColumnMappingPanel::Change::Columns && selected >= 0) m_panel.SelectColumn(selected);
}

// Commits pending edits, checks the choices and runs the transfer. A refused choice shows a
// message, puts the focus on the control to correct and leaves the dialog open.
void CImportExportDlg::OnOk() {
    // Enter in a custom delimiter edit reaches here with the focus still in the edit: what it
    // holds is the user's delimiter.
    CommitCustomEdit(IDC_IMPEXP_RECORD_CUSTOM);
    CommitCustomEdit(IDC_IMPEXP_FIELD_CUSTOM);

    const CKString path = ItemText(IDC_IMPEXP_PATH);
    if (path.IsBlank()) {
        ShowMessage(TextId::FileNameMissingMessage);
        FocusControl(IDC_IMPEXP_PATH);
        return;
    }
    if (m_mode == kImport) {
        // OK straight after typing the path: the group box follows the file first.
        InspectPath();
        // Follows InspectPath, which may just have switched the box for a newly typed path.
        m_transfer.SetImportGroups(IsDlgButtonChecked(Window(), IDC_IMPEXP_GROUPS) == BST_CHECKED);
        // A file whose first line names its columns is read by those names: the field list and
        // the delimiters are not used, so what they hold refuses nothing.
        // A vCard is read by its own fields, whatever the field list and the delimiters hold.
        if (m_layout.vcard) {
            if (m_transfer.ImportFile(path)) EndDialog(Window(), IDOK);
            return;
        }
        if (m_fileNamesItsColumns) {
            // The name column is checked before the fax column, so a file lacking both is reported
            // for its name first; 0 means both are there.
            const UINT missing = !m_panel.HasNameColumn() ? TextId::NoNameFieldMessage
                                 : !m_panel.HasFaxColumn() ? TextId::NoFaxNumberFieldMessage
                                                           : 0;
            if (missing) {
                ShowMessage(missing);
                m_panel.FocusColumns();
                return;
            }
            if (m_transfer.ImportFile(path)) EndDialog(Window(), IDOK);
            return;
        }
        using Field = DelimitedTextTransfer::Field;
        const std::vector<DelimitedTextTransfer::FieldItem> items = FieldItems();
        bool named = false;
        for (Field field : {Field::Name, Field::FirstName, Field::LastName}) {
            const int index = FindField(field);
            // One checked name field is enough: with Name unchecked and LastName checked the
            // import goes on. The index test comes first, as a missing field gives -1.
            named = named || (index >= 0 && items[static_cast<size_t>(index)].checked);
        }
        if (!named) {
            ShowMessage(TextId::NoNameFieldMessage);
            SelectFieldAndFocus(FindField(Field::FirstName));
            return;
        }
        const int fax = FindField(Field::FaxNumber);
        if (fax < 0 || !items[static_cast<size_t>(fax)].checked) {
            ShowMessage(TextId::NoFaxNumberFieldMessage);
            SelectFieldAndFocus(fax);
            return;
        }
    }
    // Rows go over in their present order with their check marks. Export comes here directly,
    // import only for a file without a header line that is no vCard.
    m_transfer.SetFields(FieldItems());
    // A vCard file holds every field of each entry and has no delimiters: the choices do not
    // apply to it.
    const bool vcardTarget = m_mode == kExport && path.Right(4).CompareNoCase(L".vcf") == 0;
    // CheckChoices returns the id of the message to show, or 0 when the choices can be used.
    if (const UINT problem = vcardTarget ? 0 : m_transfer.CheckChoices()) {
        ShowMessage(problem);
        if (problem == TextId::NoFieldChosen) {
            SelectFieldAndFocus(0);
        } else {
            // The delimiter to correct is a custom one: the fixed choices always go together.
            HWND fieldEdit = GetDlgItem(Window(), IDC_IMPEXP_FIELD_CUSTOM);
            // If both custom edits are visible, the field delimiter's is the one selected.
            const int edit = IsWindowVisible(fieldEdit) ? IDC_IMPEXP_FIELD_CUSTOM : IDC_IMPEXP_RECORD_CUSTOM;
            SendDlgItemMessageW(Window(), edit, EM_SETSEL, 0, -1);
            FocusControl(edit);
        }
        return;
    }
    const bool done = m_mode == kImport ? m_transfer.ImportFile(path) : m_transfer.ExportFile(path);
    // The dialog closes only after success; otherwise it stays open with its choices, so the user
    // can change them and press OK again.
    if (done) EndDialog(Window(), IDOK);
}

void CImportExportDlg::ShowMessage(UINT textId) const {
    MessageDialog message(Text(m_mode == kImport ? TextId::ImportTitle : TextId::ExportTitle), Text(textId),
                          Text(TextId::CloseButton));
    message.Run(Window(), m_rtl);
}

// WM_NEXTDLGCTL moves the focus the way the dialog manager does and keeps the default button's
// look right, which a bare SetFocus would not. With TRUE the first parameter is the control's
// handle.
void CImportExportDlg::FocusControl(int id) const {
    if (HWND control = GetDlgItem(Window(), id))
        SendMessageW(Window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

// Gives an empty string for a missing control as well as for an empty one.
CKString CImportExportDlg::ItemText(int id) const {
    HWND control = GetDlgItem(Window(), id);
    const int length = control ? GetWindowTextLengthW(control) : 0;
    if (length <= 0) return CKString();
    std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
    // The length asked for beforehand can be larger than the text, so the number of characters
    // really copied sets the result's length.
    const int got = GetWindowTextW(control, buffer.data(), length + 1);
    return CKString(buffer.c_str(), got);
}
