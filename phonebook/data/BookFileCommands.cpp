#include "BookFileCommands.h"

#include <algorithm>

#include "ActivityDialog.h"
#include "CConvertPhonebookDlg.h"
#include "CPhonebook.h"
#include "TextResourceLoader.h"
#include "UIFileSelectionDialog.h"
#include "ktext/TextFormats.h"
#include "ktext/TextIds.h"
#include "resources/resource.h"

namespace {

// Options of the New and Save As file dialogs: overwrite prompt, hide read-only, path must
// exist, no read-only return.
constexpr DWORD kNewAndSaveFlags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
// Options of the Open file dialog: hide read-only, path and file must exist.
constexpr DWORD kOpenFlags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
// Pins the combined values: 0x2 + 0x4 + 0x800 + 0x8000 gives 0x8806, and 0x4 + 0x800 + 0x1000
// gives 0x1804.
static_assert(kNewAndSaveFlags == 0x8806 && kOpenFlags == 0x1804);

// True for a folder as well as a file.
bool FileExists(const CKString& path) { return GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES; }

UINT ReadingOrder() { return TextResourceLoader::IsRightToLeftLanguage() ? MB_RTLREADING : 0; }

// The kind of book New makes.
constexpr wchar_t kNewBookExtension[] = L"kpb2";

// A name chosen without an extension gets the extension of the book New makes, as the system's
// file dialog adds its default extension (not every file dialog does: Wine's open dialog does
// not for a file that does not exist yet). A name with an extension keeps it.
CKString WithNewBookExtension(const CKString& path) {
    const int folderEnd = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    if (path.IsEmpty() || path.ReverseFind(L'.') > folderEnd) return path;
    return path + L"." + kNewBookExtension;
}

}  // namespace

BookFileCommands::BookFileCommands(HWND mainWindow, CPhonebook& model, MainDialogBookState& state,
                                   std::function<void()> afterCommand)
    : m_mainWindow(mainWindow), m_model(model), m_state(state), m_afterCommand(std::move(afterCommand)) {}

bool BookFileCommands::CanCreate() const { return !m_state.noFileCommands && m_state.editable; }

bool BookFileCommands::CanOpen() const { return !m_state.noFileCommands; }

bool BookFileCommands::CanSaveAs() const { return !m_state.noFileCommands && m_model.IsOpen(); }

// The request is tested before the path, so it makes even C:\book.kpb2 kind 2. Without it
// H:\book.kpb2 and \\server\book.kpb2 give 2, while C:\book.kpb2 gives 1.
int BookFileCommands::BookKindForPath(const CKString& path, bool readOnlyRequest) {
    if (readOnlyRequest) return 2;
    const wchar_t first = path.GetAt(0);
    const bool networkDrive = ((first >= L'G' && first <= L'Z') || (first >= L'g' && first <= L'z')) &&
                              path.GetAt(1) == L':';
    const bool networkPath = first == L'\\' && path.GetAt(1) == L'\\';
    return networkDrive || networkPath ? 2 : 1;
}

CKString BookFileCommands::ConvertedBookName(const CKString& oldPath) {
    return PhonebookDB::ConvertedBookName(oldPath);
}

// ---------------------------------------------------------------------------------------------
// New

void BookFileCommands::NewBookCommand() {
    if (!CanCreate()) return;
    UIFileSelectionDialog dialog(
        UIFileSelectionDialog::kOpen, kNewBookExtension, L"", kNewAndSaveFlags,
        UIFileSelectionDialog::BuildFilter({TextId::PhoneBookFilesFilter, TextId::AllFilesFilter},
                                           {CKString(L"*.kpb2;*.kpb; *.pb"), CKString(L"*.*")}),
        m_mainWindow);
    dialog.SetDialogTitle(TextResourceLoader::LoadStringW(TextId::NewBookDialogTitle));
    DWORD error = 0;
    // Cancel changes nothing.
    if (!dialog.Run(error)) return;
    const CKString path = WithNewBookExtension(dialog.GetPath());
    if (path.IsEmpty()) return;

    // The open dialog never asks before a name is reused, and creating writes over whatever
    // the file held: ask first, and never create over the book that is open.
    const CKString caption = TextResourceLoader::LoadStringW(TextId::NewBookDialogTitle);
    if (m_model.IsOpen() && PhonebookDB::IsSameFile(path, m_model.DB().CurrentPath())) {
        WarningBox(FormatText<TextId::NewBookIsOpenBook>(path), caption, MB_OK);
        return;
    }
    if (FileExists(path) &&
        WarningBox(TextResourceLoader::LoadStringW(TextId::ReplaceFileQuestion), caption,
                   MB_OKCANCEL | MB_DEFBUTTON2) != IDOK)
        return;

    const CKString previous = m_model.IsOpen() ? m_state.bookPath : CKString();
    m_model.CloseBook();
    if (m_model.DB().Create(path)) {
        m_state.bookPath = path;
        // The new book is empty: the list stays empty, with no search left over.
        m_model.SetSearchText(CKString());
        // The same kind rule as for an opened book: a new book on a shared drive is shared.
        ApplyBookState(path);
    } else {
        WarningBox(FormatText<TextId::NewBookNotCreated>(path), caption, MB_OK);
        ReopenPrevious(previous);
    }
    EnableEntryButtons();
    AfterCommand();
}

// ---------------------------------------------------------------------------------------------
// Open

bool BookFileCommands::OpenBookCommand() {
    if (!CanOpen()) return false;
    UIFileSelectionDialog dialog(
        UIFileSelectionDialog::kOpen, L"kpb2", L"", kOpenFlags,
        UIFileSelectionDialog::BuildFilter({TextId::PhoneBookFilesFilter, TextId::AllFilesFilter},
                                           {CKString(L"*.kpb2; *.kpb; *.pb"), CKString(L"*.*")}),
        m_mainWindow);
    dialog.SetDialogTitle(TextResourceLoader::LoadStringW(TextId::OpenBookDialogTitle));
    DWORD error = 0;
    if (!dialog.Run(error)) return false;
    return OpenBookFile(dialog.GetPath());
}

// An empty path counts as success: the current book stays and the callback still runs. Otherwise
// the result is about the requested book, so false can come back with the previous book open
// again.
bool BookFileCommands::OpenBookFile(const CKString& path) {
    if (path.IsEmpty()) {
        AfterCommand();
        return true;
    }
    const CKString previous = m_model.IsOpen() ? m_state.bookPath : CKString();
    const bool ok = OpenAndShow(path, previous, true);
    AfterCommand();
    return ok;
}

// Leaves the requested book open, or its converted successor, or else the previous book; if that
// fails too, none. The path and kind in m_state stay those of the old book until one of these
// outcomes is known.
bool BookFileCommands::OpenAndShow(const CKString& path, const CKString& previous, bool offerConversion) {
    m_model.CloseBook();
    PhonebookDB& db = m_model.DB();
    db.PrepareOpen();
    bool ok = db.Open(path, 0, m_state.readOnlyRequest);
    CKString recorded = path;

    // The offer needs an opened book for which IsVersion22 is false, no read-only request, and no
    // file under the converted name. With old.kpb and old.kpb2 both there, old.kpb opens without a
    // question.
    if (ok && offerConversion && !db.IsVersion22() && !m_state.readOnlyRequest &&
        !FileExists(ConvertedBookName(path))) {
        CConvertPhonebookDlg question(m_mainWindow, m_model);
        // Any answer but yes, including the -1 of a dialog that could not be shown, keeps the old
        // book as opened above.
        if (question.Run(m_state.rightToLeft) == IDC_CONVERT_YES) {
            ActivityDialog activity(m_mainWindow);
            activity.Start(TextResourceLoader::LoadStringW(TextId::ConversionActivityCaption), CKString());
            const bool converted = m_model.ConvertBook(path);
            activity.Stop();
            if (converted) {
                // ConvertBook has already opened the new book, so ok stays true and only the
                // recorded path moves, for example from old.kpb to old.kpb2.
                recorded = ConvertedBookName(path);
            } else {
                // The conversion has said why and left nothing behind: the old book comes back
                // as it was (read-only when the engine can only open it so).
                db.PrepareOpen();
                ok = db.Open(path, 0, false);
            }
        }
    }

    if (ok) {
        m_model.Reload(true);
        m_state.bookPath = recorded;
        ApplyBookState(recorded);
    } else {
        ReopenPrevious(previous);
    }
    EnableEntryButtons();
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Save As

void BookFileCommands::SaveBookAsCommand() {
    if (!CanSaveAs()) return;
    const PhonebookDB& db = m_model.DB();
    // The copy keeps the bytes unchanged, so the extension has to follow the open book's format:
    // kpb2 for a wide version 22 book, kpb for another wide one, pb for the rest.
    const wchar_t* extension = L"pb";
    const wchar_t* pattern = L"*.pb";
    if (db.UseWide() && db.IsVersion22()) {
        extension = L"kpb2";
        pattern = L"*.kpb2";
    } else if (db.UseWide()) {
        extension = L"kpb";
        pattern = L"*.kpb";
    }
    UIFileSelectionDialog dialog(UIFileSelectionDialog::kSave, extension, L"", kNewAndSaveFlags,
                                 UIFileSelectionDialog::BuildFilter(CKString(pattern)), m_mainWindow);
    dialog.SetDialogTitle(TextResourceLoader::LoadStringW(TextId::SaveBookAsDialogTitle));
    DWORD error = 0;
    if (!dialog.Run(error)) return;
    const CKString target = dialog.GetPath();
    const CKString source = m_state.bookPath;
    if (target.IsEmpty()) return;

    // The system copies the file itself, so the engine lets go of the book first. From here on
    // both branches have to open a book again.
    m_model.CloseBook();
    // FALSE lets the copy replace an existing target; the save dialog has already asked, through
    // OFN_OVERWRITEPROMPT.
    if (CopyFileW(source.GetString(), target.GetString(), FALSE)) {
        // The copy is opened like any other book: its own kind and editable flag, and the
        // previous book again when it cannot be opened.
        OpenAndShow(target, source, false);
    } else {
        // The error code is taken directly after the failed copy, before another system call can
        // change it.
        ShowSystemError(GetLastError());
        ReopenPrevious(source);
        // ReopenPrevious leaves the buttons alone, whereas OpenAndShow in the other branch sets
        // them itself.
        EnableEntryButtons();
    }
    AfterCommand();
}

// ---------------------------------------------------------------------------------------------
// Shared steps

bool BookFileCommands::ReopenPrevious(const CKString& path) {
    bool ok = false;
    // With an empty path there was no earlier book: ok stays false and the path and kind are
    // cleared below.
    if (!path.IsEmpty()) {
        m_model.DB().PrepareOpen();
        ok = m_model.DB().Open(path, 0, m_state.readOnlyRequest);
    }
    if (ok) {
        m_model.Reload(true);
        m_state.bookPath = path;
        ApplyBookState(path);
    } else {
        m_state.bookPath.Empty();
        m_state.bookKind = 0;
    }
    return ok;
}

// Call this only after the open, because IsReadOnly describes the engine's current book. Kind 2
// rules out editing even when the engine could write: a book created on H: ends with editable
// false.
void BookFileCommands::ApplyBookState(const CKString& recordedPath) {
    m_state.bookKind = BookKindForPath(recordedPath, m_state.readOnlyRequest);
    m_state.editable = !m_model.DB().IsReadOnly() && m_state.bookKind != 2;
}

void BookFileCommands::EnableEntryButtons() {
    // Entries and groups can be added only to an open book that may be changed.
    const BOOL enable = m_state.editable && m_model.IsOpen();
    for (int id : {IDC_MAIN_NEW_ENTRY, IDC_MAIN_NEW_GROUP})
        if (HWND button = GetDlgItem(m_mainWindow, id)) EnableWindow(button, enable);
}

void BookFileCommands::AfterCommand() {
    // Calling an empty std::function would throw, so a missing callback is skipped.
    if (m_afterCommand) m_afterCommand();
}

void BookFileCommands::ShowSystemError(DWORD error) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through the pointer argument, hence the cast here and the LocalFree below. If no text is
    // found, the pointer stays null and the box is shown empty.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                   nullptr, error, LANG_USER_DEFAULT, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    MessageBeep(MB_ICONWARNING);
    MessageBoxW(m_mainWindow, text ? text : L"", nullptr, MB_OK | MB_ICONWARNING | ReadingOrder());
    if (text) LocalFree(text);
}

// Returns the id of the button pressed; NewBookCommand replaces a file only on IDOK.
int BookFileCommands::WarningBox(const CKString& text, const CKString& caption, UINT buttons) {
    MessageBeep(MB_ICONWARNING);
    return MessageBoxW(m_mainWindow, text.GetString(), caption.GetString(),
                       buttons | MB_ICONWARNING | ReadingOrder());
}
