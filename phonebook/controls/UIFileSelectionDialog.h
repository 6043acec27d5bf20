#pragma once
#include <windows.h>
#include <commdlg.h>

#include <vector>

#include "ByteBuffer.h"
#include "CKString.h"

// The system's open-file and save-file dialogs. Comdlg32.dll is loaded at the first Run and
// kept for the life of the process.
class UIFileSelectionDialog {
public:
    enum Mode { kOpen = 0, kSave = 1 };
    static constexpr int kFileBufferSize = 261;   // characters, with the NUL
    static constexpr int kTitleBufferSize = 513;  // characters, with the NUL

    // The filter is a list of (description, pattern) pairs, each text NUL-terminated, with one
    // more NUL at the end (BuildFilter); empty for none.
    UIFileSelectionDialog(int mode, const CKString& defaultExtension, const CKString& initialFileName,
                          DWORD flags, const ByteBuffer& filter, HWND owner);
    virtual ~UIFileSelectionDialog() = default;
    UIFileSelectionDialog(const UIFileSelectionDialog&) = default;
    UIFileSelectionDialog& operator=(const UIFileSelectionDialog&) = default;

    virtual void SetFlags(DWORD flags);
    // True when the user chose a file; otherwise false with CommDlgExtendedError (0 on cancel).
    virtual bool Run(DWORD& error);
    // The final test of an accepted choice.
    virtual bool AcceptSelection(DWORD& error);

    void SetDefaultExtension(const CKString& extension) { m_defaultExtension = extension; }
    void SetDialogTitle(const CKString& title) { m_dialogTitle = title; }
    void SetInitialDirectory(const CKString& directory) { m_initialDirectory = directory; }
    DWORD GetFlags() const { return m_record.Flags; }
    CKString GetPath() const { return m_accepted ? m_path : CKString(); }
    CKString GetFileTitle() const { return m_accepted ? m_fileTitle : CKString(); }
    bool IsAccepted() const { return m_accepted; }

    // Descriptions by text id, patterns as given; the two lists have the same length.
    static ByteBuffer BuildFilter(const std::vector<UINT>& descriptionIds,
                                  const std::vector<CKString>& patterns);
    // The phone book form: one pair, text 4620 with the pattern.
    static ByteBuffer BuildFilter(const CKString& pattern);

private:
    OPENFILENAMEW m_record;
    int m_mode;
    ByteBuffer m_filter;
    CKString m_path;
    CKString m_fileTitle;
    CKString m_initialDirectory;
    CKString m_dialogTitle;
    CKString m_defaultExtension;
    bool m_accepted = false;
};
