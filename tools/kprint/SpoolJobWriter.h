#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "UniqueHandle.h"

class PrintData;
class SpoolServiceStarter;

// Puts one job into a spool directory as the print driver does: the ticket first, written whole
// and closed, then the data file, held open for writing (others may only read it) until the
// last byte is in, so that the service follows it while it grows.
class SpoolJobWriter {
public:
    // directory: a full path without a trailing separator.
    explicit SpoolJobWriter(std::wstring directory);

    // Checks a base name given by the user; false with a message.
    static bool CheckName(const std::wstring& name, std::wstring& error);

    // Claims the job's two file names (requested, or made up when empty) and writes the ticket.
    bool WriteTicket(const std::wstring& requestedName, const std::vector<BYTE>& ticket, std::wstring& error);
    // Copies the data into the job's data file; bytes tells how many went in. When the data
    // cannot be read (or written) to its end, the job is withdrawn: no part of it is printed as if
    // it were the whole.
    bool WriteData(PrintData& data, ULONGLONG& bytes, std::wstring& error);
    // Waits until the service has removed both files of the job. Fails when the service that
    // serves the directory has ended and the files are still there, or after timeoutMs, saying
    // what is still there.
    bool WaitUntilDone(const SpoolServiceStarter& service, DWORD timeoutMs, std::wstring& error) const;

    const std::wstring& Name() const { return m_name; }
    const std::wstring& TicketPath() const { return m_ticketPath; }
    const std::wstring& DataPath() const { return m_dataPath; }

private:
    enum class ClaimResult { Claimed, Taken, Failed };
    ClaimResult Claim(const std::wstring& name, UniqueFile& ticket, std::wstring& error);
    // Deletes the ticket, empties the data file while still holding it, lets it go and deletes it;
    // adds to error what became of the job.
    void Withdraw(UniqueFile& dataFile, std::wstring& error) const;

    std::wstring m_directory;
    std::wstring m_name;
    std::wstring m_ticketPath;
    std::wstring m_dataPath;
};
