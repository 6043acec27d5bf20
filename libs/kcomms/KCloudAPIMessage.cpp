#include "KCloudAPIMessage.h"

namespace {

// Longer alerts are cut: a message box has to fit on the screen.
constexpr int kLongestAlert = 2048;

bool IsShownAsIs(wchar_t ch) {
    if (ch == L'\n' || ch == L'\t') return true;
    if (ch < 0x20 || ch == 0x7F) return false;
    return ch < 0x80 || ch > 0x9F;  // C1 controls
}

}  // namespace

KCloudAPIMessage::KCloudAPIMessage() = default;
KCloudAPIMessage::~KCloudAPIMessage() = default;

CKString KCloudAPIMessage::GetFormattedAlertMessage() const {
    CKString text = m_alertMessage;
    text.Replace(L"\r\n", L"\n");
    text.Replace(L'\r', L'\n');
    std::wstring kept;
    kept.reserve(text.GetLength());
    for (int i = 0; i < text.GetLength(); ++i)
        if (IsShownAsIs(text.GetAt(i))) kept += text.GetAt(i);
    CKString shown(kept);
    shown.Trim();
    if (shown.GetLength() > kLongestAlert) {
        int cut = kLongestAlert;
        // Never split a surrogate pair.
        if (shown.GetAt(cut - 1) >= 0xD800 && shown.GetAt(cut - 1) <= 0xDBFF) --cut;
        shown.Truncate(cut);
    }
    return shown;
}

void KCloudAPIMessage::Invalidate() {
    m_alertMessage.Empty();
    m_alertTitle.Empty();
    m_errorCode.Empty();
}
