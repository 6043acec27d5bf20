/*
 * Runs the system's open or save dialog through functions looked up in Comdlg32.dll at run time.
 * One OPENFILENAMEW record lives as long as the object, while Run lends it buffers for a single
 * call and copies the chosen path and title out of them. AcceptSelection then has the last word on
 * the result. BuildFilter prepares the filter bytes that the constructor takes.
 */
#include "UIFileSelectionDialog.h"

#include <cderr.h>

#include "OperatingSystem.h"
#include "TextResourceLoader.h"
#include "ktext/TextIds.h"

namespace {

using FileNameFn = BOOL(WINAPI*)(LPOPENFILENAMEW);
using ExtendedErrorFn = DWORD(WINAPI*)();

// A name the module does not export gives null, which Run tests for before calling. The step
// through void* avoids compiler warnings about casting between unlike function types.
template <typename Fn>
Fn Resolve(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct CommonDialogs {
    FileNameFn getOpenFileName = nullptr;
    FileNameFn getSaveFileName = nullptr;
    ExtendedErrorFn extendedError = nullptr;
};

// Looked up once, on the first use; the library stays loaded.
const CommonDialogs& Comdlg32() {
    // A failed load is remembered as well: the pointers stay null and each later Run ends with
    // CDERR_INITIALIZATION.
    static const CommonDialogs functions = [] {
        CommonDialogs found;
        OperatingSystem os;
        HMODULE module = os.LoadModule(CKString(L"Comdlg32.dll"), false);
        if (module) {
            found.getOpenFileName = Resolve<FileNameFn>(module, "GetOpenFileNameW");
            found.getSaveFileName = Resolve<FileNameFn>(module, "GetSaveFileNameW");
            found.extendedError = Resolve<ExtendedErrorFn>(module, "CommDlgExtendedError");
        }
        return found;
    }();
    return functions;
}

// Takes the terminating NUL along, counted in bytes: "*.txt" adds (5 + 1) * 2 = 12.
void AppendText(ByteBuffer& buffer, const CKString& text) {
    buffer.append(reinterpret_cast<const BYTE*>(text.GetString()),
                  static_cast<DWORD>((text.GetLength() + 1) * sizeof(wchar_t)));
}

}  // namespace

// 152 bytes is the 64-bit layout, so a 32-bit build stops here.
static_assert(sizeof(OPENFILENAMEW) == 152);

UIFileSelectionDialog::UIFileSelectionDialog(int mode, const CKString& defaultExtension,
                                             const CKString& initialFileName, DWORD flags,
                                             const ByteBuffer& filter, HWND owner)
    : m_record{},
      m_mode(mode),
      m_filter(filter),
      m_path(initialFileName),
      m_defaultExtension(defaultExtension) {
    m_record.hwndOwner = owner;
    SetFlags(flags);
}

// Without OFN_EXPLORER, a hook, a template or multiple selection would bring up the old-style
// dialog.
void UIFileSelectionDialog::SetFlags(DWORD flags) { m_record.Flags = flags | OFN_EXPLORER; }

bool UIFileSelectionDialog::Run(DWORD& error) {
    error = 0;
    m_accepted = false;
    const CommonDialogs& dialogs = Comdlg32();
    FileNameFn show = m_mode == kSave ? dialogs.getSaveFileName : dialogs.getOpenFileName;
    if (!show) {
        error = CDERR_INITIALIZATION;
        return false;
    }

    std::vector<wchar_t> file(kFileBufferSize, L'\0');
    std::vector<wchar_t> title(kTitleBufferSize, L'\0');
    // Proposes the constructor's name at first and the chosen path after an accepted run; a longer
    // text is cut to kFileBufferSize - 1 characters.
    lstrcpynW(file.data(), m_path.GetString(), kFileBufferSize);

    m_record.lStructSize = sizeof(OPENFILENAMEW);
    m_record.lpstrFileTitle = title.data();
    m_record.nMaxFileTitle = kTitleBufferSize;
    m_record.lpstrFilter =
        m_filter.getDword() ? reinterpret_cast<const wchar_t*>(m_filter.getLpbyte()) : nullptr;
    m_record.lpstrCustomFilter = nullptr;
    m_record.nMaxCustFilter = 0;
    m_record.lpstrFile = file.data();
    m_record.nMaxFile = kFileBufferSize;
    // Null rather than an empty string leaves directory and title to the system, and means that no
    // extension is appended.
    m_record.lpstrInitialDir = m_initialDirectory.IsEmpty() ? nullptr : m_initialDirectory.GetString();
    m_record.lpstrTitle = m_dialogTitle.IsEmpty() ? nullptr : m_dialogTitle.GetString();
    m_record.lpstrDefExt = m_defaultExtension.IsEmpty() ? nullptr : m_defaultExtension.GetString();
    // Template and hook fields survive only together with their flag, so leftovers of an earlier
    // setting do not reach the call.
    if (!(m_record.Flags & OFN_ENABLETEMPLATE)) {
        m_record.hInstance = nullptr;
        m_record.lpTemplateName = nullptr;
    }
    if (!(m_record.Flags & OFN_ENABLEHOOK)) {
        m_record.lpfnHook = nullptr;
        m_record.lCustData = 0;
    }

    const BOOL chosen = show(&m_record);
    // The buffers live only for this call.
    m_record.lpstrFile = nullptr;
    m_record.lpstrFileTitle = nullptr;
    m_record.lpstrFilter = nullptr;
    m_record.lpstrInitialDir = nullptr;
    m_record.lpstrTitle = nullptr;
    m_record.lpstrDefExt = nullptr;
    if (!chosen) {
        // A cancel by the user yields 0, a failure the system's code; m_path keeps its former
        // value in both cases.
        error = dialogs.extendedError ? dialogs.extendedError() : 0;
        return false;
    }
    file.back() = L'\0';
    title.back() = L'\0';
    m_path = CKString(file.data());
    m_fileTitle = CKString(title.data());
    m_accepted = true;
    return AcceptSelection(error);
}

// Takes any choice. Run calls it last, when m_path and m_fileTitle already hold the selection, and
// returns its answer.
bool UIFileSelectionDialog::AcceptSelection(DWORD& error) {
    error = 0;
    return true;
}

ByteBuffer UIFileSelectionDialog::BuildFilter(const std::vector<UINT>& descriptionIds,
                                              const std::vector<CKString>& patterns) {
    ByteBuffer filter;
    // Surplus entries of the longer list are ignored, since the dialog reads the strings strictly
    // in pairs.
    const size_t count = descriptionIds.size() < patterns.size() ? descriptionIds.size() : patterns.size();
    for (size_t i = 0; i < count; ++i) {
        AppendText(filter, TextResourceLoader::LoadStringW(descriptionIds[i]));
        AppendText(filter, patterns[i]);
    }
    // One more NUL after the last string ends the list: "Text" with "*.txt" makes (5 + 6 + 1) * 2
    // = 24 bytes.
    const wchar_t end = L'\0';
    filter.append(reinterpret_cast<const BYTE*>(&end), sizeof end);
    return filter;
}

ByteBuffer UIFileSelectionDialog::BuildFilter(const CKString& pattern) {
    return BuildFilter({TextId::PhoneBookFilesFilter}, {pattern});
}
