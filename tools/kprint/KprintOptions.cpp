/*
 * Turns kprint's arguments into a KprintOptions, or into a message that says what is wrong with
 * them. One loop reads the arguments in order, sending transports through SetTransport and numbers
 * through ParseNumber. After it come the checks that need the whole command line, such as a
 * missing directory or options that do not fit the transport, so the order of the options does not
 * matter to them. The disk and the printer are not consulted: paths and names are stored as given.
 */
#include "KprintOptions.h"

#include <cwchar>

namespace {

// Takes plain decimal digits, without sign or spaces, and leaves value alone when it returns
// false.
bool ParseNumber(const std::wstring& text, DWORD& value) {
    // 4294967295 has ten digits, so a longer text is refused, even one with leading zeros. Ten
    // digits fit the 64-bit number, so the sum cannot overflow before the range check below.
    if (text.empty() || text.size() > 10) return false;
    unsigned long long number = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        number = number * 10 + static_cast<unsigned>(c - L'0');
    }
    if (number > 0xFFFFFFFFull) return false;
    value = static_cast<DWORD>(number);
    return true;
}

bool SetTransport(KprintOptions& options, KprintTransport transport, const std::wstring& value,
                  std::wstring& error) {
    // A second transport is refused even if it repeats the first, since destination holds a single
    // value.
    if (options.transport != KprintTransport::None) {
        error = L"give one transport: --ip, --usb or --cloud";
        return false;
    }
    options.transport = transport;
    options.destination = value;
    return true;
}

}  // namespace

// The defaults in this text, such as 600 seconds, are written by hand and must follow a change of
// the options they describe.
const wchar_t* KprintUsage() {
    return L"usage: kprint --dir <spool directory> (--ip <address> | --usb <port> | --cloud <printer>)\n"
           L"              [options] [<data file> | -]\n"
           L"\n"
           L"Prints a file the way the print driver does: starts kspool.exe (from this program's\n"
           L"folder) for the spool directory unless one already serves it, waits until it watches\n"
           L"the directory, then writes the job's ticket and its data there.\n"
           L"\n"
           L"Transport, one of:\n"
           L"  --ip <address>       raw TCP/IP to port 9100 of the printer: an IPv4 or IPv6 address\n"
           L"                       or a host name\n"
           L"  --usb <port>         a USB port, such as USB001\n"
           L"  --cloud <printer>    the cloud print service of this Windows printer; its service must\n"
           L"                       be set up under HKLM\\Software\\Korvia\\CloudPrint\\Services, and\n"
           L"                       the job needs --token-file\n"
           L"\n"
           L"Options:\n"
           L"  --dir <directory>    the spool directory; it must exist\n"
           L"  --printer <name>     the Windows printer (queue) the job belongs to (default: none;\n"
           L"                       with --cloud, that printer)\n"
           L"  --document <name>    the document name (default: the data file's name)\n"
           L"  --job-id <number>    the job's id in the Windows spooler (default: 0, none)\n"
           L"  --token-file <file>  the signed-in user's token data as the driver keeps it\n"
           L"                       (protected form); written into the ticket\n"
           L"  --end-byte           with --usb: end the data with one more 0x04 byte\n"
           L"  --name <name>        base name of the job's files <name>.TKT and <name>.PRN\n"
           L"                       (default: made up, KPRINT_<process>_<number>)\n"
           L"  --wait[=<seconds>]   wait until the service is done with the job (its files are\n"
           L"                       gone) and tell how long that took; the service also removes\n"
           L"                       the files of a job it could not deliver, and shows why.\n"
           L"                       Gives up after the seconds given (default 600) and says\n"
           L"                       what is still there\n"
           L"  --help               this text\n"
           L"\n"
           L"The data comes from <data file>, or from standard input when it is \"-\" or not given.\n"
           L"When the data cannot be read to its end, the job is withdrawn: its files are\n"
           L"deleted before the service could take what was written as a whole job.\n"
           L"Paths are Windows paths (under Wine: Z:\\tmp\\spool for /tmp/spool).\n"
           L"Exit status: 0 done, 1 failed, 2 wrong usage.\n";
}

// argv must start after the program's name, because the loop reads from index 0 and would take
// that name as the data file. On false, options may be partly filled.
bool ParseKprintOptions(int argc, const wchar_t* const* argv, KprintOptions& options, std::wstring& error) {
    options = KprintOptions();
    bool dataGiven = false;
    for (int i = 0; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--help" || argument == L"-h" || argument == L"/?") {
            // Returns before the checks at the end, so help works without a directory or
            // transport. The caller must look at help before it uses the other fields.
            options.help = true;
            return true;
        }
        if (argument == L"--wait" || argument.rfind(L"--wait=", 0) == 0) {
            options.wait = true;
            options.waitSeconds = kDefaultWaitSeconds;
            // "--wait" is 6 characters long and keeps the default. "--wait=30" is longer, so the
            // text from index 7, "30", is parsed; "--wait=" leaves an empty text, which
            // ParseNumber refuses.
            if (argument.size() > 6 && (!ParseNumber(argument.substr(7), options.waitSeconds) ||
                                        options.waitSeconds == 0 || options.waitSeconds > kMaxWaitSeconds)) {
                error = L"--wait= takes a number of seconds from 1 to " + std::to_wstring(kMaxWaitSeconds) +
                        L", not \"" + argument.substr(7) + L"\"";
                return false;
            }
            continue;
        }
        if (argument == L"--end-byte") {
            options.endOfJobByte = true;
            continue;
        }
        // The length check lets a lone "-" through to the data file below, where it stands for
        // standard input.
        if (argument.size() > 1 && argument[0] == L'-') {
            // Each option in this list takes a value. A new one needs a place both here and in the
            // chain below: without the first it is refused as unknown, without the second its
            // value is dropped silently.
            const bool known = argument == L"--dir" || argument == L"--ip" || argument == L"--usb" ||
                               argument == L"--cloud" || argument == L"--printer" ||
                               argument == L"--document" || argument == L"--job-id" ||
                               argument == L"--token-file" || argument == L"--name";
            // Tested before the missing value, so a mistyped option at the end of the command line
            // is called unknown.
            if (!known) {
                error = L"unknown option " + argument + L" (--help lists them)";
                return false;
            }
            if (i + 1 >= argc) {
                error = argument + L" needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: "--document --wait" names the
            // document "--wait". Advancing i keeps it from being read again as an option.
            const std::wstring value = argv[++i];
            if (argument == L"--dir") {
                options.spoolDirectory = value;
            } else if (argument == L"--ip") {
                if (!SetTransport(options, KprintTransport::RawTcp, value, error)) return false;
            } else if (argument == L"--usb") {
                if (!SetTransport(options, KprintTransport::Usb, value, error)) return false;
            } else if (argument == L"--cloud") {
                if (!SetTransport(options, KprintTransport::Cloud, value, error)) return false;
            } else if (argument == L"--printer") {
                options.printerName = value;
                // Tells an empty --printer value from none given, which the --cloud check below
                // needs.
                options.printerGiven = true;
            } else if (argument == L"--document") {
                options.documentName = value;
                options.documentGiven = true;
            } else if (argument == L"--job-id") {
                if (!ParseNumber(value, options.jobId)) {
                    error = L"--job-id takes a number from 0 to 4294967295, not \"" + value + L"\"";
                    return false;
                }
            } else if (argument == L"--token-file") {
                options.tokenFile = value;
            } else if (argument == L"--name") {
                options.jobName = value;
            }
            continue;
        }
        if (dataGiven) {
            error = L"give one data file (or - for standard input), not also \"" + argument + L"\"";
            return false;
        }
        options.dataFile = argument;
        dataGiven = true;
    }
    if (options.spoolDirectory.empty()) {
        error = L"no spool directory: give --dir <directory>";
        return false;
    }
    if (options.transport == KprintTransport::None) {
        error = L"no transport: give --ip <address>, --usb <port> or --cloud <printer>";
        return false;
    }
    if (options.transport == KprintTransport::Cloud) {
        // The comparison is exact: a name that differs just in case is refused too.
        if (options.printerGiven && options.printerName != options.destination) {
            error = L"--cloud names the printer already; --printer \"" + options.printerName + L"\" differs";
            return false;
        }
        // With --cloud the destination is the Windows printer itself, so it also serves as the
        // queue name.
        options.printerName = options.destination;
        if (options.tokenFile.empty()) {
            error = L"--cloud needs --token-file: the service takes no job without the user's token";
            return false;
        }
    }
    // Waits for the end of the loop because --end-byte may come before --usb.
    if (options.endOfJobByte && options.transport != KprintTransport::Usb) {
        error = L"--end-byte is for --usb only";
        return false;
    }
    return true;
}
