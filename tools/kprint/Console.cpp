/*
 * Writes UTF-16 text as UTF-8 lines to the process's standard handles, and turns system error
 * codes into text fit for such a line.
 */
#include "Console.h"

namespace {

void WriteUtf8(DWORD stdHandle, const std::wstring& text) {
    HANDLE out = GetStdHandle(stdHandle);
    // A process may have no standard handle; the line is then dropped silently.
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                        nullptr);
    // Added after the conversion, so an empty text still writes its line break.
    utf8 += '\n';
    DWORD written = 0;
    WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

}  // namespace

void PrintLine(const std::wstring& text) { WriteUtf8(STD_OUTPUT_HANDLE, text); }

void PrintError(const std::wstring& text) { WriteUtf8(STD_ERROR_HANDLE, L"kprint: " + text); }

std::wstring SystemMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // FormatMessageW allocates the buffer itself, so the text is copied and the buffer then freed
    // with LocalFree. A code without a system text gives "error" and its number.
    std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return text;
}
