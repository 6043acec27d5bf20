#pragma once
#include <windows.h>

#include <vector>

#include "BitmapButton.h"
#include "CKString.h"
#include "ColumnMappingPanel.h"
#include "DelimitedTextTransfer.h"
#include "DialogBase.h"
#include "FieldCheckList.h"
#include "GdiOwners.h"
#include "TransparentPicture.h"
#include "UniqueHandle.h"

class CPhonebook;

// The modal dialog in which the user picks a delimited text file, its delimiters, its fields and
// their order (and, for a book of the Unicode kind, whether the file is UTF-8; for export, whether
// the file begins with a line of the field labels), then imports the
// file into the open book or exports the main list's entries to it. For a file whose first line
// names its columns, import shows those columns, what each is imported as, the file's delimiter
// and encoding (each changeable) and its first entry as it will be stored; the field list and
// the record delimiter have nothing to say then and are greyed. It ends with OK only after a
// successful import or export; refused choices are shown and the dialog stays open.
//
// The main dialog builds it, gives it its picture, runs it and destroys it.
class CImportExportDlg : public DialogBase {
public:
    enum Mode { kImport = 1, kExport = 2 };

    // The delimiter choices of the two lists, in list order; the last of each is the custom one.
    static constexpr int kRecordChoiceCustom = 3;
    static constexpr int kFieldChoiceCustom = 2;
    static constexpr int kCustomDelimiterLimit = 4;

    CImportExportDlg(int mode, CPhonebook& model, bool unicodeBook, int capacity);
    ~CImportExportDlg() override;

    // The picture painted on the dialog (a bitmap of the program's resources).
    void SetPicture(UINT bitmapId);
    // Runs modally (right-to-left when the text language is).
    INT_PTR Run(HWND owner);

    int GetMode() const { return m_mode; }
    bool IsUnicodeBook() const { return m_unicodeBook; }
    bool IsRightToLeft() const { return m_rtl; }
    const CKString& RecordDelimiter() const { return m_transfer.RecordDelimiter(); }
    const CKString& FieldDelimiter() const { return m_transfer.FieldDelimiter(); }
    bool UseUtf8() const { return m_transfer.UseUtf8(); }
    const DelimitedTextTransfer& Transfer() const { return m_transfer; }
    HBITMAP Picture() const { return m_picture.Bitmap(); }
    // The field list while the dialog is up: its items' check states.
    const FieldCheckList& FieldList() const { return m_fieldList; }
    // Import: what the dialog found in the file named, by the user's choices.
    const DelimitedTextTransfer::FileLayout& Layout() const { return m_layout; }

protected:
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnInitDialog();
    void OnCommand(UINT id, UINT code);
    void FillFieldList();
    void UpdateMoveButtons();
    void MoveSelectedField(int step);
    void OnRecordChoice();
    void OnFieldChoice();
    void ShowCustomEdit(int editId, const CKString& delimiter);
    // The text of a custom edit becomes its delimiter; an empty edit sends its list back to the
    // first choice. Nothing when the edit is hidden.
    void CommitCustomEdit(int editId);
    void OnBrowse();
    // Import: reads the first line of the file at the path (once for each path), notes whether it
    // names the file's columns and sets the group check box from it.
    void InspectPath();
    // Import: reads the file again by the user's choices and shows what it found.
    void Reinspect();
    // Import: a new field delimiter also reads a file with a header line by it.
    void FieldDelimiterChanged(const CKString& before);
    // Import: the choices a file with a header line does not use are greyed, and the delimiter
    // shown is the file's.
    void ShowHeaderMode();
    void OnPanelChange(ColumnMappingPanel::Change change);
    void OnOk();
    // The field list as the reader and writer take it: labels in order with their check states.
    std::vector<DelimitedTextTransfer::FieldItem> FieldItems() const;
    int FindField(DelimitedTextTransfer::Field field) const;
    void SelectFieldAndFocus(int index);
    void ShowMessage(UINT textId) const;
    void FocusControl(int id) const;
    CKString ItemText(int id) const;

    int m_mode;
    CPhonebook& m_model;
    bool m_unicodeBook;
    int m_capacity;
    bool m_rtl;
    DelimitedTextTransfer m_transfer;
    CKString m_inspectedPath;
    bool m_fileNamesItsColumns = false;  // the file at m_inspectedPath has a header line
    DelimitedTextTransfer::FileLayout m_layout;
    ColumnMappingPanel m_panel;

    FieldCheckList m_fieldList;
    BitmapButton m_browseButton, m_upButton, m_downButton, m_helpButton;
    UniqueGdiObject m_pictureBitmap;
    TransparentPicture m_picture;
};
