#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "JobTicket.h"

// A ticket record as the job thread hands it to a transport.
JobTicketPtr TicketRecord(DWORD transportKind, const std::wstring& destination, DWORD endOfJobByte = 0);

// True when another thread can take the mutex at once (the owner's own thread always could).
bool LockIsFree(HANDLE mutex);

// Milliseconds since a GetTickCount64 reading.
inline ULONGLONG MsSince(ULONGLONG start) { return GetTickCount64() - start; }

// Polls until the predicate holds or the time is up; the predicate's last answer.
template <typename Predicate>
bool WaitUntil(Predicate predicate, DWORD timeoutMs, DWORD pollMs = 20) {
    ULONGLONG start = GetTickCount64();
    for (;;) {
        if (predicate()) return true;
        if (MsSince(start) >= timeoutMs) return predicate();
        Sleep(pollMs);
    }
}

// Writes a job that the service deletes as soon as it sees it (raw TCP/IP to no address), with
// its data already in place.
bool WriteQuickJob(const std::wstring& dir, const std::wstring& baseName);
// Loads the English text library of this build (out\Korvia\Language Data\V5.0\en-US) as the
// process's texts; a job thread that looks for its printer's library keeps it.
bool LoadEnglishTexts();

// Moves a file's creation and change times an hour back: a file from an earlier run.
bool MakeOlder(const std::wstring& path);

// True while the directory holds a ticket.
bool AnyTicketLeft(const std::wstring& dir);

// Writes quick jobs until the service serving dir deletes one: the watch is armed then, whatever
// the shared ready event says.
bool WaitUntilServing(const std::wstring& dir, DWORD timeoutMs);

// A message box shown by any thread of this desktop, found by its caption.
struct FoundMessageBox {
    HWND window = nullptr;
    std::wstring text;
    LONG_PTR exStyle = 0;
};
FoundMessageBox FindMessageBox(const wchar_t* caption, DWORD timeoutMs);
void AnswerMessageBox(HWND box);

// The lines of the service's failure log files in the common application data (the older file
// first) that hold tag.
std::vector<std::string> FailureLogLines(const std::string& tag);
