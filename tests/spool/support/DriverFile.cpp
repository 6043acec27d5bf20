/*
 * Writes a file through one handle that stays open between writes, on the caller's thread or in
 * paced chunks on a separate one.
 */
#include "DriverFile.h"

DriverFile::DriverFile(const std::wstring& path, Mode mode)
    : m_file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         mode == Append ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (m_file && mode == Append) SetFilePointerEx(m_file.get(), LARGE_INTEGER{}, nullptr, FILE_END);
}

bool DriverFile::Write(const void* data, size_t size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // WriteFile may take fewer bytes than asked, so the loop moves on by what was taken.
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(m_file.get(), bytes, static_cast<DWORD>(size), &written, nullptr) || written == 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

std::thread DriverFile::WriteSlowly(const std::wstring& path, std::string data, size_t chunk, DWORD pauseMs) {
    // The thread shares ownership, so the file outlives this call; 10 bytes with chunk 4 go as 4,
    // 4 and 2.
    auto file = std::make_shared<DriverFile>(path);
    return std::thread([file, data = std::move(data), chunk, pauseMs] {
        for (size_t at = 0; at < data.size(); at += chunk) {
            file->Write(data.data() + at, std::min(chunk, data.size() - at));
            Sleep(pauseMs);
        }
        file->Close();
    });
}
