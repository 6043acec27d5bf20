#include "JobClaim.h"

#include <cwchar>

namespace {

constexpr wchar_t kClaimPrefix[] = L"2E552509-BB51-4871-ADD5-AB831FBDDB3F_job_";

}  // namespace

JobClaim::JobClaim(const wchar_t* ticketPath) {
    m_mutex.reset(CreateMutexW(nullptr, FALSE, Name(ticketPath).c_str()));
}

JobClaim::~JobClaim() {
    if (m_held) ReleaseMutex(m_mutex.get());
}

bool JobClaim::Take() {
    if (!m_mutex) return false;
    DWORD waited = WaitForSingleObject(m_mutex.get(), INFINITE);
    m_held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    return m_held;
}

std::wstring JobClaim::Name(const wchar_t* ticketPath) {
    // One name for every spelling of one file: the full path, in upper case, hashed to fit the
    // length of a kernel object's name (FNV-1a, 64 bits).
    wchar_t full[MAX_PATH * 2];
    DWORD length = GetFullPathNameW(ticketPath, MAX_PATH * 2, full, nullptr);
    std::wstring path = length > 0 && length < MAX_PATH * 2 ? std::wstring(full, length) : std::wstring(ticketPath);
    if (!path.empty()) CharUpperBuffW(path.data(), static_cast<DWORD>(path.size()));
    ULONGLONG hash = 0xcbf29ce484222325ULL;
    for (wchar_t unit : path) {
        hash ^= static_cast<ULONGLONG>(unit);
        hash *= 0x100000001b3ULL;
    }
    wchar_t hex[17];
    swprintf(hex, 17, L"%016llX", hash);
    return std::wstring(kClaimPrefix) + hex;
}
