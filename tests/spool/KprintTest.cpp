// The real kprint.exe under Wine, as a person runs it: it starts the real kspool.exe for a spool
// directory, writes the job as the driver does, and the printer simulators get the bytes.
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SpoolService.h"
#include "UniqueHandle.h"
#include "support/PrinterSimulator.h"
#include "support/RegistrySwitches.h"
#include "support/SpoolTestHelpers.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"

namespace {

// Starts from the test program's own path, so the current directory plays no part:
// C:\build\tests\t.exe loses its file name, gets \..\out\kprint.exe added, and GetFullPathNameW
// folds that into C:\build\out\kprint.exe.
std::wstring OutFolderProgram(const wchar_t* name) {
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\..\\out\\" + name;
    wchar_t full[MAX_PATH];
    GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return full;
}

// Escapes nothing, so the text must hold no quotation mark and must not end in a backslash, which
// would turn the closing quote into a literal one.
std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// The directory as it is on disk, the spelling kprint hands the service.
std::wstring LongPath(const std::wstring& path) {
    wchar_t buffer[MAX_PATH];
    DWORD length = GetLongPathNameW(path.c_str(), buffer, MAX_PATH);
    // On success the length leaves out the terminator. It is 0 on failure, and at least MAX_PATH
    // when the buffer is too small; both cases fall back to the path as given.
    return length > 0 && length < MAX_PATH ? std::wstring(buffer, length) : path;
}

// Tells whether a mutex of the directory's name exists, not who holds it: a handle that another
// program keeps open makes this true as well.
bool IsServed(const std::wstring& directory) {
    // Opening, unlike creating, cannot bring the mutex into being, so the question does not alter
    // the answer.
    HANDLE mutex =
        OpenMutexW(SYNCHRONIZE, FALSE, SpoolService::InstanceMutexName(CKString(directory)).GetString());
    // Closed at once, because an open handle here would keep the mutex alive after its service has
    // gone.
    if (mutex) CloseHandle(mutex);
    return mutex != nullptr;
}

// Compares the bare file name without regard to case, across the whole system and whatever
// directory a process serves.
int CountProcesses(const wchar_t* exeName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // A failed snapshot gives -1 rather than 0, so a caller waiting for no processes does not take
    // the failure for success.
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size is filled in first.
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, exeName) == 0) ++count;
    CloseHandle(snapshot);
    return count;
}

// Returns plain file names without the directory. An empty result can also mean that the directory
// could not be searched.
std::vector<std::wstring> FilesIn(const std::wstring& directory) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already delivered the first entry, so it is handled before the next one
    // is asked for.
    do {
        // Skipping directories also drops the entries "." and "..", which would otherwise keep an
        // empty folder from counting as empty.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

struct KprintRun {
    // Stays -1 when the input pipe could not be made, kprint.exe did not start, or it was stopped
    // for taking too long.
    long exitCode = -1;
    std::string output;  // standard output, then standard error
};

// Runs kprint.exe with the arguments and input (an inheritable handle, closed here) as its standard
// input, running feed on a thread of its own meanwhile, and collects what it prints. Its output
// goes to files: Wine hands a process's standard error on to every process it starts, so the
// service kprint starts would hold a pipe open until it ends.
KprintRun RunKprintWith(const std::wstring& arguments, HANDLE input, const std::function<void()>& feed) {
    // Numbers the output files across the calls in this process: the first run writes out1.txt and
    // err1.txt. The increment stands in the first name, so the second has to be built after it.
    static int runs = 0;
    KprintRun run;
    TempDirectory outputFolder(L"kprint output");
    const std::wstring outPath = outputFolder.File(L"out" + std::to_wstring(++runs) + L".txt");
    const std::wstring errPath = outputFolder.File(L"err" + std::to_wstring(runs) + L".txt");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // The service can still hold the error file after kprint has ended; full sharing lets the file
    // be read and deleted meanwhile.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    UniqueFile out(CreateFileW(outPath.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr));
    UniqueFile err(CreateFileW(errPath.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command line, so it gets a modifiable string of its own
    // and not a literal.
    std::wstring commandLine = Quoted(OutFolderProgram(L"kprint.exe")) + L" " + arguments;
    BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &info);
    // Taken before the CloseHandle calls below, which may overwrite the thread's last error.
    const DWORD startError = started ? 0 : GetLastError();
    // With this copy of the reading end gone, kprint holds the input. If it ends early or did not
    // start, a write by the feeder fails instead of blocking on a full pipe, and the join below
    // can return.
    CloseHandle(input);
    out.reset();
    err.reset();
    // Runs even when the start failed, because feed is also what closes the writing end.
    std::thread feeder(feed);
    if (started) {
        // A run gets 60 seconds. After that kprint is killed and the exit code stays at -1, so a
        // hang shows up as a failed check on the code.
        if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(info.hProcess, &code);
            run.exitCode = static_cast<long>(code);
        } else {
            TerminateProcess(info.hProcess, 1);
        }
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    // The join comes before the return because feed refers to the caller's local variables, and
    // destroying a thread that was not joined would end the test program.
    feeder.join();
    // The two streams are put one behind the other, so the text does not show in what order kprint
    // wrote to them.
    run.output = ReadWholeFile(outPath) + ReadWholeFile(errPath);
    if (!started) run.output += "(kprint.exe could not be started: error " + std::to_string(startError) + ")";
    return run;
}

// Runs kprint.exe with the arguments, feeding stdinData to its standard input (in pieces with a
// pause after each when pauseMs is set).
KprintRun RunKprint(const std::wstring& arguments, const std::string& stdinData = "", size_t piece = 0,
                    DWORD pauseMs = 0) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return KprintRun();
    // Both ends were created inheritable. If kprint inherited the writing end too, it would keep
    // its own input open and wait forever for the end of the data.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    return RunKprintWith(arguments, inRead, [&] {
        // A piece of 0 means everything in one write. Empty data gives a step of 0, which does no
        // harm because the loop is then not entered.
        size_t step = piece ? piece : stdinData.size();
        // 200000 bytes in pieces of 25000 make 8 writes, and a pause of 60 ms after each spreads
        // them over about half a second.
        for (size_t at = 0; at < stdinData.size(); at += step) {
            DWORD written = 0;
            // The last piece may be shorter than the step. A failed write, as when kprint has
            // already ended, stops the feeding but still reaches the close below.
            if (!WriteFile(inWrite, stdinData.data() + at,
                           static_cast<DWORD>(std::min(step, stdinData.size() - at)), &written, nullptr))
                break;
            if (pauseMs) Sleep(pauseMs);
        }
        // Closing the last writing handle is what tells kprint that its input has ended.
        CloseHandle(inWrite);
    });
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each test gets a new object of this class, and with it new spool folders and a new data file.
// The constructor removes the switches that change the service's behaviour, the test starts
// services through kprint, and TearDown ends them.
class KprintTest : public ::testing::Test {
protected:
    KprintTest() {
        for (const wchar_t* name :
             {SpoolSwitch::kProcessFiles, SpoolSwitch::kDelayCheckingStatus, SpoolSwitch::kShowMessage,
              SpoolSwitch::kDoNotDelete, SpoolSwitch::kDoNotClear})
            m_registry.Delete(name);
        m_data = m_files.File(L"report.prn");
        m_pattern = TestPattern(300000, 12);
        // An ASSERT cannot stand in a constructor because it returns from the function, hence
        // EXPECT.
        EXPECT_TRUE(WriteWholeFile(m_data, m_pattern));
    }

    // The service that kprint started ends before the next test: every instance shares one ready
    // event, so a leftover one would signal for the next.
    void TearDown() override {
        // Set before the wake-up files are written, so that the service finds itself switched off
        // when it looks.
        m_registry.SetDword(SpoolSwitch::kProcessFiles, 0);
        for (const std::wstring& directory : {m_spool, m_otherSpool}) {
            // Without a service nobody needs waking, as after a refused job or in tests that leave
            // the second directory unused.
            if (!IsServed(directory)) continue;
            WriteWholeFile(directory + L"\\wake.txt", "wake up");
            EXPECT_TRUE(WaitUntil([&] { return !IsServed(directory); }, 20000));
        }
        // The switch stays until both directories are no longer served; removed earlier, it could
        // let a woken service carry on.
        m_registry.Delete(SpoolSwitch::kProcessFiles);
        // The mutex can vanish a little before the process does, so the process itself is waited
        // for too. The count covers the whole system, so a kspool.exe started elsewhere would fail
        // this check.
        EXPECT_TRUE(WaitUntil([] { return CountProcesses(L"kspool.exe") == 0; }, 5000));
    }

    // Ends in a space so that further options can be appended directly.
    std::wstring Dir() const { return L"--dir " + Quoted(m_spool) + L" "; }

    RegistrySwitches m_registry;
    TempDirectory m_spoolFolder{L"kprint spool"};  // spaces: the service's whole command line
    TempDirectory m_files{L"kprint data"};
    // Members are initialised in the order they are declared, so the folder must stay above the
    // path that is taken from it.
    std::wstring m_spool = LongPath(m_spoolFolder.Path());
    TempDirectory m_otherFolder{L"kprint other"};
    std::wstring m_otherSpool = LongPath(m_otherFolder.Path());
    std::wstring m_data;
    // The content of m_data, kept to compare with what the printers receive.
    std::string m_pattern;
};

TEST_F(KprintTest, PrintsAFileStartsTheServiceOnceAndWaitsUntilTheJobIsDone) {
    PrinterSimulator printer("127.0.47.1");
    ASSERT_TRUE(printer.WaitUntilListening(5000));

    KprintRun first = RunKprint(Dir() + L"--ip 127.0.47.1 --wait " + Quoted(m_data));
    EXPECT_EQ(0, first.exitCode) << first.output;
    EXPECT_TRUE(Contains(first.output, "started kspool.exe for ")) << first.output;
    EXPECT_TRUE(Contains(first.output, "300000 bytes from report.prn to 127.0.47.1")) << first.output;
    EXPECT_TRUE(Contains(first.output, "done: its files left the spool directory")) << first.output;
    // --wait came back once the job was through: the bytes are there and the files gone.
    EXPECT_TRUE(printer.WaitForJobs(1, 5000));
    // Compared inside EXPECT_TRUE, so a mismatch does not print 300000 bytes of pattern.
    EXPECT_TRUE(printer.Received() == m_pattern);
    EXPECT_TRUE(FilesIn(m_spool).empty());
    EXPECT_TRUE(IsServed(m_spool));

    // The running service takes the next job; no second one starts.
    KprintRun second = RunKprint(Dir() + L"--ip 127.0.47.1 --name SECOND --wait " + Quoted(m_data));
    EXPECT_EQ(0, second.exitCode) << second.output;
    EXPECT_TRUE(Contains(second.output, "kspool.exe already serves ")) << second.output;
    EXPECT_TRUE(Contains(second.output, "job SECOND done")) << second.output;
    EXPECT_TRUE(printer.WaitForJobs(2, 5000));
    // The simulator gathers the bytes of successive jobs in one stream, so after two jobs it holds
    // the pattern twice, 600000 bytes.
    EXPECT_TRUE(printer.Received() == m_pattern + m_pattern);
    EXPECT_EQ(1, CountProcesses(L"kspool.exe"));
    EXPECT_TRUE(FilesIn(m_spool).empty());
}

TEST_F(KprintTest, SecondDirectoryWhileAnotherServiceRunsGetsItsOwnService) {
    PrinterSimulator printer("127.0.47.6");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    KprintRun other =
        RunKprint(L"--dir " + Quoted(m_otherSpool) + L" --ip 127.0.47.6 --wait " + Quoted(m_data));
    // Stops here if the first service is not up, since the rest would then no longer test a second
    // one beside it.
    ASSERT_EQ(0, other.exitCode) << other.output;
    ASSERT_TRUE(IsServed(m_otherSpool));

    // The other service's ready event is signalled already: the job still reaches the new one.
    KprintRun run = RunKprint(Dir() + L"--ip 127.0.47.6 --wait " + Quoted(m_data));
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "started kspool.exe for ")) << run.output;
    EXPECT_TRUE(printer.WaitForJobs(2, 5000));
    EXPECT_TRUE(printer.Received() == m_pattern + m_pattern);
    EXPECT_TRUE(IsServed(m_spool));
    // One service for each of the two directories: the first has to be still running when the
    // second job is through.
    EXPECT_EQ(2, CountProcesses(L"kspool.exe"));
    EXPECT_TRUE(FilesIn(m_spool).empty());
}

TEST_F(KprintTest, MutexLeftOpenByAnotherProgramIsNoServiceAndTheJobIsDelivered) {
    // Another program looks whether the directory is served and holds the mark open meanwhile.
    UniqueHandle looker(
        CreateMutexW(nullptr, FALSE, SpoolService::InstanceMutexName(m_spool.c_str()).GetString()));
    ASSERT_TRUE(looker);
    PrinterSimulator printer("127.0.47.12");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    KprintRun run = RunKprint(Dir() + L"--ip 127.0.47.12 --wait " + Quoted(m_data));
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "started kspool.exe for ")) << run.output;
    EXPECT_TRUE(printer.WaitForJobs(1, 5000));
    EXPECT_TRUE(printer.Received() == m_pattern);
    // Released before TearDown, where IsServed would otherwise stay true for as long as this
    // handle is open.
    looker.reset();
}

// The parameter is what stands in the place of the data file: a dash, or nothing.
class KprintStandardInputTest : public KprintTest, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(KprintStandardInputTest, FollowsStandardInputWhileItArrives) {
    PrinterSimulator printer("127.0.47.2");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    std::string data = TestPattern(200000, 13);
    KprintRun run = RunKprint(Dir() + L"--ip 127.0.47.2 --wait " + GetParam(), data, 25000, 60);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "200000 bytes from standard input")) << run.output;
    EXPECT_TRUE(printer.WaitForJobs(1, 5000));
    // The size is checked apart from the content, so a failure tells how many bytes arrived.
    EXPECT_EQ(data.size(), printer.Received().size());
    EXPECT_TRUE(printer.Received() == data);
    EXPECT_TRUE(FilesIn(m_spool).empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, KprintStandardInputTest, ::testing::Values(L"-", L""),
                         [](const ::testing::TestParamInfo<const wchar_t*>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // dash itself will not do. The first character of the empty string is
                             // its terminator, 0, which selects NoDataFile.
                             return std::string(info.param[0] ? "Dash" : "NoDataFile");
                         });

// The ticket as written, read back while the service shows it instead of printing (its message
// mode keeps the files until the box is closed), against a ticket laid out by the tests' own
// writer. The words the service never reads are the driver's own: zero here.
struct TicketCase {
    const char* name;
    // TOKEN stands for the quoted path of the token file, which is known only when the test runs.
    const wchar_t* arguments;
    // Leaves out the token data; the test adds it to cases of the second layout.
    TicketSpec expected;
};

// The kind must match the option in the arguments: the cases use 1 with --ip, 4 with --usb and 6
// with --cloud. Without --document the expected document name is that of the data file,
// report.prn.
TicketSpec Expected(DWORD kind, const wchar_t* destination, const wchar_t* printer, const wchar_t* document,
                    DWORD jobId, bool secondLayout, DWORD endOfJobByte = 0) {
    TicketSpec spec = secondLayout ? TicketSpec() : TicketSpec::Version1();
    spec.transportKind = kind;
    spec.destination = destination;
    spec.printerName = printer;
    spec.documentName = document;
    spec.jobId = jobId;
    spec.endOfJobByte = endOfJobByte;
    return spec;
}

class KprintTicketTest : public KprintTest, public ::testing::WithParamInterface<TicketCase> {};

TEST_P(KprintTicketTest, WritesTheTicketAsTheDriverDoes) {
    const TicketCase& ticketCase = GetParam();
    m_registry.SetDword(SpoolSwitch::kShowMessage, 1);
    // A cloud printer with a service set up, and token data: the tail of the second layout.
    const std::wstring tokenFile = m_files.File(L"token.bin");
    // The bytes outside plain text show whether the token is copied unchanged. The escape \x02
    // ends at the p because p is no hex digit; a word starting with a to f would be drawn into it.
    const std::string token = "\x01\x02protected token data\xff";
    ASSERT_TRUE(WriteWholeFile(tokenFile, token));
    m_registry.SetString(L"0", L"http://127.0.47.9:9/api", L"CloudPrint\\Services");
    m_registry.SetDword(L"1049", 0, L"DeviceSettings\\Kprint Cloud Printer");

    std::wstring arguments = ticketCase.arguments;
    // The search minds capitals, so the option --token-file is not hit. Cases without a token keep
    // their arguments as they are.
    size_t at = arguments.find(L"TOKEN");
    if (at != std::wstring::npos) arguments.replace(at, 5, Quoted(tokenFile));
    // The fixed name settles the files read below, JOB.TKT and JOB.PRN. There is no --wait,
    // because the files stay until the box is answered, and that happens after kprint has
    // returned.
    KprintRun run = RunKprint(Dir() + arguments + L" --name JOB " + Quoted(m_data));
    ASSERT_EQ(0, run.exitCode) << run.output;

    TicketSpec expected = ticketCase.expected;
    // The cases that pass a token file are the ones that expect the second layout, so the version
    // decides whether token data belongs in the ticket.
    if (expected.layoutVersion == 2) expected.tokenData.assign(token.begin(), token.end());
    FoundMessageBox box = FindMessageBox(expected.printerName.c_str(), 15000);
    ASSERT_NE(nullptr, box.window);
    EXPECT_EQ(expected.destination, box.text);
    std::string written = ReadWholeFile(m_spool + L"\\JOB.TKT");
    std::vector<BYTE> bytes = TicketBytes(expected);
    // TicketBytes fills the words at bytes 4 to 7 and 20 to 23 its own way, so they are set to
    // zero before the comparison with kprint's ticket.
    std::fill(bytes.begin() + 4, bytes.begin() + 8, 0);
    std::fill(bytes.begin() + 20, bytes.begin() + 24, 0);
    EXPECT_EQ(bytes.size(), written.size());
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == written);
    EXPECT_TRUE(ReadWholeFile(m_spool + L"\\JOB.PRN") == m_pattern);
    // The files were read first, since the service deletes them once the box is closed.
    AnswerMessageBox(box.window);
    EXPECT_TRUE(WaitUntil([&] { return FilesIn(m_spool).empty(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KprintTicketTest,
    ::testing::Values(
        TicketCase{"RawTcpFirstLayout",
                   L"--ip 127.0.47.3 --printer \"Kprint Printer\" --document \"Q3 report.pdf\" "
                   L"--job-id 4711",
                   Expected(1, L"127.0.47.3", L"Kprint Printer", L"Q3 report.pdf", 4711, false)},
        TicketCase{"UsbWithClosingByte", L"--usb USB952 --end-byte --printer \"Kprint USB Printer\"",
                   Expected(4, L"USB952", L"Kprint USB Printer", L"report.prn", 0, false, 1)},
        TicketCase{"CloudSecondLayout", L"--cloud \"Kprint Cloud Printer\" --token-file TOKEN --job-id 9",
                   Expected(6, L"", L"Kprint Cloud Printer", L"report.prn", 9, true)},
        TicketCase{"TokenDataMakesTheSecondLayout",
                   L"--ip 127.0.47.3 --printer \"Kprint Printer\" --token-file TOKEN",
                   Expected(1, L"127.0.47.3", L"Kprint Printer", L"report.prn", 0, true)}),
    [](const ::testing::TestParamInfo<TicketCase>& info) { return std::string(info.param.name); });

// What cannot make a job is refused before anything happens: no file in the spool directory and
// no service started.
struct RefusalCase {
    const char* name;
    const wchar_t* arguments;  // NODIR, DIR, DATA, MISSING, FOLDER and TOKEN are filled in
    // The cases expect 2 when the command line itself is wrong (an option missing, unknown or
    // given twice, or a bad number) and 1 when a directory, file, address, name or cloud printer
    // it gives cannot be used.
    long exitCode;
    // A part of the expected output, not the whole of it.
    const char* message;
};

class KprintRefusalTest : public KprintTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(KprintRefusalTest, RefusesWithAClearMessage) {
    const RefusalCase& refusal = GetParam();
    std::wstring arguments = refusal.arguments;
    // NODIR has to come before DIR, which it contains: the other way round, NODIR would become NO
    // followed by the quoted spool directory.
    const std::pair<const wchar_t*, std::wstring> fills[] = {
        {L"NODIR", Quoted(m_spool + L"\\missing")},
        {L"DIR", Quoted(m_spool)},
        {L"DATA", Quoted(m_data)},
        {L"MISSING", Quoted(m_files.File(L"missing.prn"))},
        {L"FOLDER", Quoted(m_files.Path())},
        {L"TOKEN", Quoted(m_files.File(L"no-token.bin"))},
    };
    // Repeats until the mark is gone, so both words in "DATA DATA" are filled in. The search
    // starts at the front again each time, so a filled-in path must not contain its own mark in
    // capitals.
    for (const auto& [mark, value] : fills)
        for (size_t at; (at = arguments.find(mark)) != std::wstring::npos;)
            arguments.replace(at, wcslen(mark), value);
    // KprintTicketTest writes the same service entry. Both settings are removed so that the case
    // without a cloud service really finds none.
    m_registry.Delete(L"1049", L"DeviceSettings\\Kprint Unset Printer");
    m_registry.Delete(L"0", L"CloudPrint\\Services");

    // Passed without Dir(), because the cases name the directory themselves or leave it out on
    // purpose.
    KprintRun run = RunKprint(arguments);
    EXPECT_EQ(refusal.exitCode, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, refusal.message)) << run.output;
    EXPECT_TRUE(FilesIn(m_spool).empty());
    EXPECT_FALSE(IsServed(m_spool));
}

// CloudWithoutSettings gives the data file as its token file too: the token can then be read, and
// the missing service is what remains to be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, KprintRefusalTest,
    ::testing::Values(
        RefusalCase{"MissingDirectory", L"--dir NODIR --ip 127.0.47.4 DATA", 1, "missing does not exist"},
        RefusalCase{"DirectoryIsAFile", L"--dir DATA --ip 127.0.47.4 DATA", 1,
                    "is a file, not a spool directory"},
        RefusalCase{"MissingDataFile", L"--dir DIR --ip 127.0.47.4 MISSING", 1, "cannot read the data file"},
        RefusalCase{"DataFileIsAFolder", L"--dir DIR --ip 127.0.47.4 FOLDER", 1, "cannot read the data file"},
        RefusalCase{"AddressWithWords", L"--dir DIR --ip \"not an address!\" DATA", 1,
                    "is not a printer address"},
        RefusalCase{"AddressOutOfRange", L"--dir DIR --ip 300.1.2.3 DATA", 1, "is not a printer address"},
        RefusalCase{"AddressWithPort", L"--dir DIR --ip 127.0.47.4:9100 DATA", 1, "is not a printer address"},
        RefusalCase{"EmptyAddress", L"--dir DIR --ip \"\" DATA", 1, "is not a printer address"},
        RefusalCase{"CloudWithoutSettings",
                    L"--dir DIR --cloud \"Kprint Unset Printer\" --token-file DATA DATA", 1,
                    "no cloud print service is set up for the printer"},
        RefusalCase{"MissingTokenFile", L"--dir DIR --ip 127.0.47.4 --token-file TOKEN DATA", 1,
                    "cannot read the token file"},
        RefusalCase{"NameWithAPath", L"--dir DIR --ip 127.0.47.4 --name ..\\up DATA", 1,
                    "cannot name a file"},
        RefusalCase{"NoTransport", L"--dir DIR DATA", 2, "no transport"},
        RefusalCase{"TwoTransports", L"--dir DIR --ip 127.0.47.4 --usb USB001 DATA", 2, "give one transport"},
        RefusalCase{"NoDirectory", L"--ip 127.0.47.4 DATA", 2, "no spool directory"},
        RefusalCase{"CloudWithoutToken", L"--dir DIR --cloud \"Kprint Unset Printer\" DATA", 2,
                    "needs --token-file"},
        RefusalCase{"UnknownOption", L"--dir DIR --ip 127.0.47.4 --colour DATA", 2,
                    "unknown option --colour"},
        RefusalCase{"BadJobId", L"--dir DIR --ip 127.0.47.4 --job-id 12x DATA", 2, "--job-id takes a number"},
        RefusalCase{"TwoDataFiles", L"--dir DIR --ip 127.0.47.4 DATA DATA", 2, "give one data file"},
        RefusalCase{"WaitForNoTime", L"--dir DIR --ip 127.0.47.4 --wait=0 DATA", 2,
                    "--wait= takes a number of seconds"},
        RefusalCase{"WaitWithWords", L"--dir DIR --ip 127.0.47.4 --wait=soon DATA", 2,
                    "--wait= takes a number of seconds"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(KprintTest, HelpTellsTheUsage) {
    KprintRun run = RunKprint(L"--help");
    EXPECT_EQ(0, run.exitCode);
    // The parts are looked for one by one, so the help text may be reworded or reordered around
    // them.
    for (const char* part : {"usage: kprint --dir <spool directory>", "--ip <address>", "--usb <port>",
                             "--cloud <printer>", "--wait", "standard input"})
        EXPECT_TRUE(Contains(run.output, part)) << part;
}

TEST_F(KprintTest, WaitReportsAServiceThatEndedWithTheJobStillThere) {
    // The service keeps the files of delivered jobs and of the directory: the job stays.
    m_registry.SetDword(SpoolSwitch::kDoNotDelete, 1);
    m_registry.SetDword(SpoolSwitch::kDoNotClear, 1);
    PrinterSimulator printer("127.0.47.5");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    KprintRun run;
    // Runs on a thread of its own because kprint waits for files that this service keeps, while
    // the test has to end the service in the meantime. The result may be read only after the join.
    std::thread kprint(
        [&] { run = RunKprint(Dir() + L"--ip 127.0.47.5 --name KEPT --wait " + Quoted(m_data)); });
    // An ASSERT here would leave the test with the thread still running, and destroying it
    // unjoined would end the whole program.
    EXPECT_TRUE(printer.WaitForJobs(1, 15000));
    // Switched off and woken: the service ends and leaves the job.
    m_registry.SetDword(SpoolSwitch::kProcessFiles, 0);
    WriteWholeFile(m_spool + L"\\wake.txt", "wake up");
    // kprint returns after it has seen the service end, so the switch is removed only after the
    // join.
    kprint.join();
    m_registry.Delete(SpoolSwitch::kProcessFiles);
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "the spool service ended and left the job KEPT")) << run.output;
    EXPECT_TRUE(PathExists(m_spool + L"\\KEPT.TKT"));
}

TEST_F(KprintTest, WaitGivesUpAfterItsTimeAndSaysWhatIsStillThere) {
    PrinterOptions options;
    options.behaviour = PrinterBehaviour::StopsReading;
    PrinterSimulator printer("127.0.47.10", options);
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    // kprint gives up after 2 seconds while the printer is not reading, so the job is still
    // unfinished when the checks below look at it.
    KprintRun run = RunKprint(Dir() + L"--ip 127.0.47.10 --name STUCK --wait=2 " + Quoted(m_data));
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "gave up waiting after 2 s for the spool service to finish the job STUCK: "
                                     "its ticket and data are still in "))
        << run.output;
    // The service goes on with the job.
    EXPECT_TRUE(PathExists(m_spool + L"\\STUCK.TKT"));
    // kprint has already ended here, so the delivery below shows that giving up the wait does not
    // withdraw the job.
    printer.ResumeReading();
    EXPECT_TRUE(printer.WaitForJobs(1, 15000));
    EXPECT_TRUE(printer.Received() == m_pattern);
    EXPECT_TRUE(WaitUntil([&] { return FilesIn(m_spool).empty(); }, 5000));
}

TEST_F(KprintTest, DataThatCannotBeReadToItsEndWithdrawsTheJobTheServiceIsSending) {
    PrinterSimulator printer("127.0.47.11");
    ASSERT_TRUE(printer.WaitUntilListening(5000));
    // Standard input is a message pipe: a message longer than kprint reads at once fails the read
    // (ERROR_MORE_DATA), after the first one went into the job and the service is sending it.
    const std::wstring pipeName = L"\\\\.\\pipe\\kprint-withdraw-" + std::to_wstring(GetCurrentProcessId());
    // Buffers of 1 << 20 bytes (1048576) have room for both messages, 220000 bytes together.
    UniqueFile server(CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 1 << 20, 1 << 20,
                                       0, nullptr));
    ASSERT_TRUE(server);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Changing the read mode of a pipe opened only for reading also needs the right to write
    // attributes.
    HANDLE client = CreateFileW(pipeName.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, &inherit,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, client);
    // A client handle starts in byte mode, where a long message would simply be read in parts and
    // the expected error would not come.
    DWORD mode = PIPE_READMODE_MESSAGE;
    ASSERT_TRUE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr));
    // The case rests on kprint's read size lying between the two lengths: the first message must
    // fit into one read and the second must not.
    const std::string head = TestPattern(20000, 31), rest = TestPattern(200000, 32);
    // The tick count sets this run's document name apart from earlier ones, so the failure log can
    // be searched for this job alone.
    const std::string tag = "withdrawn" + std::to_string(GetTickCount64());

    KprintRun run = RunKprintWith(
        Dir() + L"--ip 127.0.47.11 --name CUT --document " + std::wstring(tag.begin(), tag.end()) + L".pdf -",
        client, [&] {
            DWORD written = 0;
            WriteFile(server.get(), head.data(), static_cast<DWORD>(head.size()), &written, nullptr);
            // Waits until the printer has the whole first message, so that the job is under way
            // when the read fails.
            WaitUntil([&] { return printer.ReceivedCount() >= head.size(); }, 20000);
            // A reader (a virus scanner, say) holds the data file for a while without letting it
            // be deleted: the service looks at the emptied file before kprint can delete it.
            UniqueFile reader(CreateFileW((m_spool + L"\\CUT.PRN").c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
            // This message makes kprint's read fail, so the reader above must already hold the
            // file.
            WriteFile(server.get(), rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr);
            server.reset();
            // The reader stays open for these 2.5 seconds and closes when the function returns;
            // until then kprint cannot delete the data file and must keep trying.
            Sleep(2500);
        });
    EXPECT_EQ(1, run.exitCode) << run.output;
    EXPECT_TRUE(Contains(run.output, "cannot read standard input")) << run.output;
    EXPECT_TRUE(Contains(run.output, "the job CUT was withdrawn: its ticket and data were deleted")) << run.output;
    EXPECT_TRUE(FilesIn(m_spool).empty());
    // What went out before stays sent; the service did not take the rest of the file for the end
    // of a whole job, and says so.
    ASSERT_TRUE(printer.WaitForJobs(1, 15000));
    EXPECT_TRUE(printer.Received() == head);
    // The next line takes the first entry, so the test stops here unless there is exactly one.
    ASSERT_TRUE(WaitUntil([&] { return FailureLogLines(tag).size() == 1; }, 5000));
    EXPECT_TRUE(Contains(FailureLogLines(tag)[0], "The print data could not be read.")) << FailureLogLines(tag)[0];
}

}  // namespace
