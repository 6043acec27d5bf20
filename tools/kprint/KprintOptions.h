#pragma once
#include <windows.h>

#include <string>

enum class KprintTransport { None, RawTcp, Usb, Cloud };

// What the command line asks for. Texts are as given; checking them against the machine (the
// directory, the address, the files) is the caller's.
struct KprintOptions {
    bool help = false;
    std::wstring spoolDirectory;
    KprintTransport transport = KprintTransport::None;
    std::wstring destination;  // address (raw TCP/IP), port name (USB), printer name (cloud)
    std::wstring printerName;
    bool printerGiven = false;
    std::wstring documentName;
    bool documentGiven = false;
    DWORD jobId = 0;
    std::wstring tokenFile;
    bool endOfJobByte = false;
    std::wstring jobName;   // base name of the job's files; empty: one is made up
    std::wstring dataFile;  // empty or "-": standard input
    bool wait = false;
    DWORD waitSeconds = 0;  // with wait: how long at most
};

// How long --wait waits when it names no time: a delivery ends with a pause of a second, a
// printer that refuses connections is tried again for minutes.
constexpr DWORD kDefaultWaitSeconds = 600;
// The longest time --wait takes: a day.
constexpr DWORD kMaxWaitSeconds = 24 * 60 * 60;

// Reads the arguments after the program name. False with a message when they do not describe a
// job; --help alone is enough.
bool ParseKprintOptions(int argc, const wchar_t* const* argv, KprintOptions& options, std::wstring& error);

// The text --help prints.
const wchar_t* KprintUsage();
