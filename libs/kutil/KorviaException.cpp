/*
 * Carries an error text together with the source position it came from, and turns any
 * std::exception into the message a user sees. The constructor keeps the text twice, as given and
 * as UTF-8 for what(). DisplayExceptionMessage gathers a body, then an optional block of location
 * lines, then the detail. It shows the result unless silent, and either ends the process or hands
 * the text back.
 */
#include "KorviaException.h"

#include "TextResourceLoader.h"
#include "ktext/TextFormats.h"

namespace {

// Without a text library the bare value still tells the user something.
template <UINT Id>
CKString FormatOrValue(const CKString& value) {
    CKString text = FormatText<Id>(value);
    return text.IsEmpty() ? value : text;
}

}  // namespace

// A null source name is stored as an empty string, so GetSourceName() never returns null. The
// UTF-8 copy is a member because what() hands out a pointer into it.
KorviaException::KorviaException(const CKString& text, const char* sourceName, int line)
    : m_text(text), m_what(text.GetAsUtf8()), m_sourceName(sourceName ? sourceName : ""), m_line(line) {}
KorviaException::KorviaException(const KorviaException& other) = default;
KorviaException& KorviaException::operator=(const KorviaException& other) = default;
KorviaException::~KorviaException() = default;

const char* KorviaException::what() const noexcept { return m_what.c_str(); }
CKString KorviaException::GetText() const { return m_text; }
const char* KorviaException::GetSourceName() const { return m_sourceName.c_str(); }
int KorviaException::GetLine() const { return m_line; }

CKString KorviaException::DisplayExceptionMessage(bool silent, bool terminate, const std::exception* exception,
                                                  const char* sourceName, int line, const wchar_t* context,
                                                  const ExecutionContextStack& contextStack, HWND owner,
                                                  const CKString& caption, const CKString& detail) {
    CKString body;
    // Our own exception gives its text without a round trip through UTF-8. A null exception fails
    // this cast and the next test, which leaves the body blank for the general text below.
    if (auto* korvia = dynamic_cast<const KorviaException*>(exception))
        body = korvia->GetText();
    else if (exception && exception->what())
        body = CKString::FromUtf8(exception->what());
    if (body.IsBlank()) body = TextResourceLoader::LoadStringW(TextId::FailureGeneralText);

    // Each part adds a line break only when something precedes it, so a missing context or source
    // name leaves no empty line.
    CKString where;
    if (context && *context) where += FormatOrValue<TextId::FailureWhere>(context);
    if (sourceName && *sourceName) {
        CKString source = FormatText<TextId::FailureSource>(CKString::FromUtf8(sourceName), static_cast<unsigned>(line));
        if (source.IsEmpty()) source.Format(L"%S:%u", sourceName, static_cast<unsigned>(line));
        if (!where.IsEmpty()) where += L"\n";
        where += source;
    }
    if (contextStack.GetDepth() > 0) {
        if (!where.IsEmpty()) where += L"\n";
        where += FormatOrValue<TextId::FailureOperations>(contextStack.Describe());
    }

    CKString text = body;
    if (!where.IsEmpty()) text += CKString(L"\n\n") + where;
    if (!detail.IsBlank()) text += CKString(L"\n\n") + detail;

    if (!silent) {
        CKString title = caption.IsEmpty() ? TextResourceLoader::LoadStringW(TextId::FailureReportCaption) : caption;
        UINT flags = MB_OK | MB_ICONERROR | MB_SETFOREGROUND;
        if (TextResourceLoader::IsRightToLeftLanguage()) flags |= MB_RTLREADING | MB_RIGHT;
        MessageBoxW(owner, text.GetString(), title.IsEmpty() ? nullptr : title.GetString(), flags);
    }
    // ExitProcess does not return, so this has to follow the message box. A silent call ends the
    // process as well.
    if (terminate) ExitProcess(1);
    return text;
}
