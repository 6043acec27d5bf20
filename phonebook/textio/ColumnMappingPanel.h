#pragma once
#include <windows.h>

#include <vector>

#include "CKString.h"
#include "ContactHeader.h"
#include "CsvTextReader.h"
#include "DelimitedTextTransfer.h"

// The import dialog's view of a file whose first line names its columns: a list of the file's
// columns with what each is imported as (changeable for the selected column, or skipped), the
// file's encoding (changeable), and the file's first entry as it will be stored. For any other
// file it says that the dialog's delimiters and fields are used, and offers no choice.
class ColumnMappingPanel {
public:
    // What the user changed, for the dialog to read the file again by it.
    enum class Change { None, Columns, Encoding };

    // Sets the panel's texts and choices on the dialog's controls.
    void Attach(HWND dialog);
    // Shows what the file holds; blank when no file is named. Groups: entries go into groups.
    void Show(const DelimitedTextTransfer::FileLayout& layout, bool named, bool groups);
    // Messages of the panel's controls.
    Change OnCommand(UINT id, UINT code);
    void OnNotify(const NMHDR& header);

    // What each column is imported as, as the list shows it.
    const std::vector<ContactHeader::Column>& Columns() const { return m_columns; }
    CsvTextReader::Encoding Encoding() const;
    // The columns give a name, and a fax number.
    bool HasNameColumn() const;
    bool HasFaxColumn() const;
    // Selects the first column and gives the list the focus.
    void FocusColumns() const;
    // The selected column, -1 when none; selecting one shows it.
    int SelectedColumn() const;
    void SelectColumn(int index) const;

    // The text of what a column is imported as.
    static CKString RoleText(const ContactHeader::Column& column);
    // The first entry of the contact as the import will store it, a line for each value.
    static CKString PreviewText(const DelimitedTextTransfer::FileLayout& layout, bool groups);

private:
    // The role list offers every role; a numbered pair's role only for a column that has it.
    void FillRoleChoice();
    void UpdateRow(int index);

    HWND m_dialog = nullptr;
    HWND m_list = nullptr;
    std::vector<ContactHeader::Column> m_columns;
    bool m_header = false;
};
