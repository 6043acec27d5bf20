// The failure log file on its own: rotation, several writers at once, readers that hold it, and
// what it does with a folder or file that someone else made in its place.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "JobFailureLog.h"
#include "LogTrust.h"
#include "SystemLogSecurity.h"
#include "TextResourceLoader.h"
#include "UniqueHandle.h"
#include "ktext/TextIds.h"
#include "support/KspoolProcess.h"
#include "support/RecordingEventLog.h"
#include "support/SpoolTestHelpers.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"

namespace {

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// A line of a fixed size that shows whether it arrived whole: "<writer>-<number> xxx...x END".
std::string MakeLine(int writer, int number, size_t size = 100) {
    char head[32];
    int length = std::snprintf(head, sizeof(head), "W%d-%d ", writer, number);
    std::string line(size, 'x');
    line.replace(0, static_cast<size_t>(length), head);
    line.replace(size - 4, 4, " END");
    return line;
}

bool IsWholeLine(const std::string& line, size_t size = 100) {
    return line.size() == size && line[0] == 'W' && line.compare(size - 4, 4, " END") == 0 &&
           line.find("END") == size - 3 && line.find('W', 1) == std::string::npos;
}

// The lines of a log file, after its byte order mark; false when the file is not of whole lines.
bool ReadLines(const std::wstring& path, std::vector<std::string>& lines) {
    std::string text = ReadWholeFile(path);
    if (text.empty()) return true;
    if (text.compare(0, 3, kUtf8Mark) != 0) return false;
    size_t at = 3;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return false;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return true;
}

LONGLONG FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (wchar_t ch : text) narrow += ch < 0x80 ? static_cast<char>(ch) : '?';
    return narrow;
}

// Whether text is the text library's text id with some arguments: its words between the
// placeholders, in order.
bool IsTextOf(UINT id, const std::wstring& text) {
    std::wstring format = TextResourceLoader::LoadStringW(id).Std();
    if (format.empty()) return false;
    size_t at = 0, from = 0;
    for (;;) {
        size_t placeholder = format.find(L"%s", from);
        std::wstring words =
            format.substr(from, placeholder == std::wstring::npos ? std::wstring::npos : placeholder - from);
        if (!words.empty()) {
            at = text.find(words, at);
            if (at == std::wstring::npos) return false;
            at += words.size();
        }
        if (placeholder == std::wstring::npos) return true;
        from = placeholder + 2;
    }
}

// Whether text names path itself, not a path below it or a longer name.
bool NamesPath(const std::wstring& text, const std::wstring& path) {
    for (size_t at = text.find(path); at != std::wstring::npos; at = text.find(path, at + 1)) {
        size_t end = at + path.size();
        if (end == text.size() || std::wstring(L" ,;:()").find(text[end]) != std::wstring::npos) return true;
    }
    return false;
}

std::vector<RecordingEventLog::Record> Warnings(const std::vector<RecordingEventLog::Record>& records) {
    std::vector<RecordingEventLog::Record> warnings;
    for (const RecordingEventLog::Record& record : records)
        if (record.type == EVENTLOG_WARNING_TYPE) warnings.push_back(record);
    return warnings;
}

class JobFailureLogTest : public ::testing::Test {
protected:
    RecordingEventLog m_events;
    TempDirectory m_folder{L"kspool log"};
};

TEST_F(JobFailureLogTest, RotatesAtItsSizeKeepingOneOlderFile) {
    const ULONGLONG kRotation = 2048;
    JobFailureLog log(m_events, m_folder.Path().c_str(), kRotation);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(log.AppendLine(CKString::FromUtf8(MakeLine(0, i).c_str())));

    EXPECT_LE(FileSize(log.LogPath()), static_cast<LONGLONG>(kRotation));
    EXPECT_LE(FileSize(log.OlderLogPath()), static_cast<LONGLONG>(kRotation));
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines(log.OlderLogPath(), lines));
    size_t older = lines.size();
    ASSERT_TRUE(ReadLines(log.LogPath(), lines));
    // The newest lines, in order, the last one last; the older file is full, the newer holds the rest.
    ASSERT_GT(older, 10u);
    ASSERT_GT(lines.size(), older);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(MakeLine(0, static_cast<int>(100 - lines.size() + i)), lines[i]) << i;
    EXPECT_GT(FileSize(log.OlderLogPath()) + 102, static_cast<LONGLONG>(kRotation));
    EXPECT_EQ(std::wstring(m_folder.Path() + L"\\kspool.log"), log.LogPath());
    EXPECT_EQ(std::wstring(m_folder.Path() + L"\\kspool.1.log"), log.OlderLogPath());
}

// Two spool services (two logs on one folder), each with several job threads, write at once.
struct ContentionCase {
    const char* name;
    ULONGLONG rotation;
};

void PrintTo(const ContentionCase& c, std::ostream* os) { *os << c.name; }

class JobFailureLogContentionTest : public JobFailureLogTest,
                                    public ::testing::WithParamInterface<ContentionCase> {};

TEST_P(JobFailureLogContentionTest, WritersAtOnceTearNoLineAndKeepTheBound) {
    const ContentionCase& c = GetParam();
    JobFailureLog first(m_events, m_folder.Path().c_str(), c.rotation);
    JobFailureLog second(m_events, (m_folder.Path() + L"\\").c_str(), c.rotation);
    const int kWriters = 8, kLinesEach = 120;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        JobFailureLog& log = w % 2 == 0 ? first : second;
        writers.emplace_back([&log, w] {
            for (int i = 0; i < kLinesEach; ++i) log.AppendLine(CKString::FromUtf8(MakeLine(w, i).c_str()));
        });
    }
    for (std::thread& writer : writers) writer.join();

    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines(first.OlderLogPath(), lines));
    ASSERT_TRUE(ReadLines(first.LogPath(), lines));
    EXPECT_LE(FileSize(first.LogPath()), static_cast<LONGLONG>(c.rotation));
    EXPECT_LE(FileSize(first.OlderLogPath()), static_cast<LONGLONG>(c.rotation));
    std::map<std::string, int> seen;
    int lastOfWriter[kWriters];
    std::fill(std::begin(lastOfWriter), std::end(lastOfWriter), -1);
    for (const std::string& line : lines) {
        ASSERT_TRUE(IsWholeLine(line)) << line;
        EXPECT_EQ(1, ++seen[line]) << line;
        // Each writer's lines keep their order.
        int writer = line[1] - '0', number = std::stoi(line.substr(3));
        EXPECT_GT(number, lastOfWriter[writer]) << line;
        lastOfWriter[writer] = number;
    }
    if (c.rotation >= JobFailureLog::kRotationBytes) {
        EXPECT_EQ(static_cast<size_t>(kWriters * kLinesEach), lines.size());
    } else {
        // The older file full, the newest line (the last writer's last) last.
        EXPECT_GT(FileSize(first.OlderLogPath()) + 102, static_cast<LONGLONG>(c.rotation));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(MakeLine(lines.back()[1] - '0', kLinesEach - 1), lines.back());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, JobFailureLogContentionTest,
                         ::testing::Values(ContentionCase{"AllLinesFit", JobFailureLog::kRotationBytes},
                                           ContentionCase{"RotatingAllTheTime", 8192}),
                         [](const ::testing::TestParamInfo<ContentionCase>& info) {
                             return std::string(info.param.name);
                         });

// A viewer holds one of the files open for reading the way editors do, sharing reading and
// writing but not deletion, so that it cannot be moved aside: the full log grows on, no line is
// lost, and the rotation comes with the first line after the viewer let go.
struct HeldFileCase {
    const char* name;
    bool holdsTheCurrentFile;
};

void PrintTo(const HeldFileCase& c, std::ostream* os) { *os << c.name; }

class JobFailureLogHeldTest : public JobFailureLogTest, public ::testing::WithParamInterface<HeldFileCase> {};

TEST_P(JobFailureLogHeldTest, FileThatCannotBeMovedAsideGrowsOnAndRotatesLater) {
    const ULONGLONG kRotation = 2048;
    JobFailureLog log(m_events, m_folder.Path().c_str(), kRotation);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(log.AppendLine(CKString::FromUtf8(MakeLine(0, i).c_str())));
    ASSERT_GT(FileSize(log.OlderLogPath()), 0);
    std::vector<std::string> before;
    ASSERT_TRUE(ReadLines(log.LogPath(), before));
    ASSERT_FALSE(before.empty());
    int firstKept = std::stoi(before.front().substr(3));

    {
        UniqueFile viewer(CreateFileW(GetParam().holdsTheCurrentFile ? log.LogPath() : log.OlderLogPath(),
                                      GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(viewer);
        for (int i = 40; i < 80; ++i) ASSERT_TRUE(log.AppendLine(CKString::FromUtf8(MakeLine(0, i).c_str())));
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadLines(log.LogPath(), lines));
        ASSERT_EQ(static_cast<size_t>(80 - firstKept), lines.size());
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(MakeLine(0, firstKept + static_cast<int>(i)), lines[i]);
        EXPECT_GT(FileSize(log.LogPath()), static_cast<LONGLONG>(kRotation));
    }

    ASSERT_TRUE(log.AppendLine(CKString::FromUtf8(MakeLine(0, 80).c_str())));
    std::vector<std::string> older, newer;
    ASSERT_TRUE(ReadLines(log.OlderLogPath(), older));
    ASSERT_TRUE(ReadLines(log.LogPath(), newer));
    ASSERT_EQ(static_cast<size_t>(80 - firstKept), older.size());
    EXPECT_EQ(MakeLine(0, 79), older.back());
    ASSERT_EQ(1u, newer.size());
    EXPECT_EQ(MakeLine(0, 80), newer[0]);
}

INSTANTIATE_TEST_SUITE_P(Files, JobFailureLogHeldTest,
                         ::testing::Values(HeldFileCase{"CurrentFileHeld", true}, HeldFileCase{"OlderFileHeld", false}),
                         [](const ::testing::TestParamInfo<HeldFileCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(JobFailureLogTest, LineWithBreaksAndControlsStaysOneLine) {
    EXPECT_STREQ(L"a  b c d e f", JobFailureLog::OneLine(L"a\r\nb\tc\x1b" L"d\x2028" L"e\x85" L"f").GetString());
}

TEST_F(JobFailureLogTest, FolderIsMadeWhenMissing) {
    std::wstring folder = m_folder.Path() + L"\\Korvia";
    JobFailureLog log(m_events, folder.c_str());
    ASSERT_TRUE(log.AppendLine(L"first"));
    EXPECT_EQ(std::string(kUtf8Mark) + "first\r\n", ReadWholeFile(folder + L"\\kspool.log"));
}

// ---- who may write the log ----

// One entry of a DACL, read back: whom it names (in the system's text form), what it grants and
// how it is inherited.
struct AceSeen {
    std::wstring sid;
    ACCESS_MASK mask;
    BYTE flags;
    bool operator==(const AceSeen& other) const {
        return sid == other.sid && mask == other.mask && flags == other.flags;
    }
};

void PrintTo(const AceSeen& ace, std::ostream* os) {
    *os << std::string(ace.sid.begin(), ace.sid.end()) << " mask 0x" << std::hex << ace.mask << " flags 0x"
        << static_cast<int>(ace.flags);
}

// The allowing entries of a security descriptor's DACL; protected tells whether it inherits nothing.
void ReadDacl(PSECURITY_DESCRIPTOR descriptor, std::vector<AceSeen>& aces, bool& isProtected) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    isProtected = (control & SE_DACL_PROTECTED) != 0;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    for (DWORD i = 0; present && dacl && i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        wchar_t* sid = nullptr;
        ConvertSidToStringSidW(&ace->SidStart, &sid);
        aces.push_back({sid ? sid : L"", ace->Mask, static_cast<BYTE>(ace->Header.AceFlags & VALID_INHERIT_FLAGS)});
        LocalFree(sid);
    }
}

constexpr wchar_t kSystem[] = L"S-1-5-18";
constexpr wchar_t kAdministrators[] = L"S-1-5-32-544";
constexpr wchar_t kUsers[] = L"S-1-5-32-545";
constexpr wchar_t kOwnerRights[] = L"S-1-3-4";

// The descriptors that the folder and the log files are made with, read back. (Wine keeps no
// security descriptor of a file: it answers with one made up from the Unix permissions, so the
// folder itself cannot tell.)
TEST(JobFailureLogSecurityTest, EveryUserMayAppendOnlyAdministratorsMayChangeOrDelete) {
    const BYTE both = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    const std::vector<AceSeen> folderAces = {
        {kSystem, FILE_ALL_ACCESS, both},
        {kAdministrators, FILE_ALL_ACCESS, both},
        // users: list and read the folder, no adding; read and append to the files in it
        {kUsers,
         FILE_LIST_DIRECTORY | FILE_READ_EA | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | READ_CONTROL |
             SYNCHRONIZE,
         0},
        {kUsers, FILE_GENERIC_READ | FILE_APPEND_DATA, OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE},
        {kOwnerRights, READ_CONTROL, both},
    };
    const std::vector<AceSeen> fileAces = {
        {kSystem, FILE_ALL_ACCESS, 0},
        {kAdministrators, FILE_ALL_ACCESS, 0},
        {kUsers, FILE_GENERIC_READ | FILE_APPEND_DATA, 0},
        {kOwnerRights, READ_CONTROL, 0},
    };
    struct Expectation {
        const char* what;
        const wchar_t* descriptor;
        const std::vector<AceSeen>* aces;
        // What nobody but administrators and the system may do with the object itself.
        ACCESS_MASK reserved;
    };
    const ACCESS_MASK taking =
        DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA;
    for (const Expectation& e :
         {Expectation{"folder", JobFailureLog::FolderSecurity(), &folderAces,
                      taking | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY},
          Expectation{"file", JobFailureLog::FileSecurity(), &fileAces, taking | FILE_WRITE_DATA}}) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(e.descriptor, SDDL_REVISION_1, &descriptor,
                                                                         nullptr))
            << e.what;
        std::vector<AceSeen> aces;
        bool isProtected = false;
        ReadDacl(descriptor, aces, isProtected);
        // Owned by the Administrators group, whichever administrator's service made it.
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        wchar_t* ownerText = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner) << e.what;
        ASSERT_TRUE(ConvertSidToStringSidW(owner, &ownerText));
        EXPECT_EQ(std::wstring(kAdministrators), ownerText) << e.what;
        LocalFree(ownerText);
        LocalFree(descriptor);
        EXPECT_TRUE(isProtected) << e.what;  // nothing inherited from the common application data
        EXPECT_EQ(*e.aces, aces) << e.what;
        for (const AceSeen& ace : aces) {
            if (ace.sid == kSystem || ace.sid == kAdministrators || (ace.flags & INHERIT_ONLY_ACE)) continue;
            EXPECT_EQ(0u, ace.mask & e.reserved) << e.what;
        }
    }
}

TEST_F(JobFailureLogTest, FolderAndFilesMadeWithTheirDescriptorsTakeLinesAndRotate) {
    std::wstring folder = m_folder.Path() + L"\\Korvia";
    JobFailureLog log(m_events, folder.c_str(), 1024);
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(log.AppendLine(CKString::FromUtf8(MakeLine(0, i).c_str())));
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines(log.OlderLogPath(), lines));
    ASSERT_TRUE(ReadLines(log.LogPath(), lines));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(MakeLine(0, 14), lines.back());
    // What the service made is its own: nothing to warn about.
    EXPECT_TRUE(m_events.Records().empty());
}

TEST_F(JobFailureLogTest, ExistingFolderIsUsedAndALineThatCannotBeWrittenIsReportedOnce) {
    // Made by an administrator, for administrators only.
    std::wstring folder = m_folder.Path() + L"\\Korvia";
    PSECURITY_DESCRIPTOR narrow = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;BA)", SDDL_REVISION_1,
                                                                     &narrow, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), narrow, FALSE};
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), &attributes));
    LocalFree(narrow);
    JobFailureLog log(m_events, folder.c_str());
    ASSERT_TRUE(log.AppendLine(L"first"));

    // A log file that cannot be opened (here a folder has its name): each job's record still goes
    // to the event log, and one warning names the file and the system's reason, however many lines
    // are lost to it.
    ASSERT_TRUE(DeleteFileW(log.LogPath()));
    ASSERT_TRUE(CreateDirectoryW(log.LogPath(), nullptr));
    ASSERT_TRUE(LoadEnglishTexts());
    for (int i = 0; i < 3; ++i) log.Record(*TicketRecord(1, L""), DeliveryFailure::NoDestination, L"");
    std::vector<RecordingEventLog::Record> records = m_events.Records();
    ASSERT_EQ(4u, records.size());
    const std::vector<RecordingEventLog::Record> warnings = Warnings(records);
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ(static_cast<WORD>(EVENTLOG_WARNING_TYPE), warnings[0].type);
    EXPECT_EQ(JobFailureLog::kJobNotDeliveredEvent, warnings[0].eventId);
    EXPECT_EQ(L"kspool", warnings[0].source);
    EXPECT_TRUE(IsTextOf(TextId::LogNotWritten, warnings[0].text)) << Narrow(warnings[0].text);
    EXPECT_TRUE(NamesPath(warnings[0].text, log.LogPath())) << Narrow(warnings[0].text);
    EXPECT_EQ(records[1].text, warnings[0].text);  // right after the first job's record

    // Once the file can be written again, a failure that comes back is told again.
    ASSERT_TRUE(RemoveDirectoryW(log.LogPath()));
    ASSERT_TRUE(log.AppendLine(L"again"));
    ASSERT_TRUE(CreateDirectoryW((std::wstring(log.LogPath()) + L".tmp").c_str(), nullptr));
    ASSERT_TRUE(DeleteFileW(log.LogPath()));
    ASSERT_TRUE(MoveFileW((std::wstring(log.LogPath()) + L".tmp").c_str(), log.LogPath()));
    EXPECT_FALSE(log.AppendLine(L"lost"));
    EXPECT_FALSE(log.AppendLine(L"lost too"));
    EXPECT_EQ(2u, Warnings(m_events.Records()).size());
    RemoveDirectoryW(log.LogPath());
}

// ---- a folder or file that someone else made in the log's place ----

constexpr wchar_t kSomeonesDescriptor[] = L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;WD)";
constexpr wchar_t kSomeone[] = L"S-1-5-21-1-2-3-1001";

struct FileIdentity {
    DWORD volume, high, low;
    bool operator==(const FileIdentity& other) const {
        return volume == other.volume && high == other.high && low == other.low;
    }
};

bool IdentityOf(HANDLE object, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(object, &info)) return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// Answers as the system does, except for the files and folders that a test says were made by
// someone else: for those it gives the descriptor the test names (none: their permissions cannot
// be read). They are told apart by their identity on the volume, which a rename keeps. A test may
// also ask as another account than its own.
class SomeoneElsesFiles : public LogSecuritySource {
public:
    SomeoneElsesFiles() : m_caller(m_system.Caller()) {}
    explicit SomeoneElsesFiles(const LogTrust::Caller& caller) : m_caller(caller) {}

    // path names a file or folder that is there.
    void Mark(const std::wstring& path, const wchar_t* descriptor) {
        UniqueFile object(CreateFileW(path.c_str(), READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        FileIdentity identity{};
        ASSERT_TRUE(object && IdentityOf(object.get(), identity)) << Narrow(path);
        std::lock_guard<std::mutex> lock(m_lock);
        m_marked.push_back({identity, descriptor});
    }

    LogTrust::Caller Caller() const override { return m_caller; }
    DWORD Read(HANDLE object, UniqueDescriptor& descriptor) override {
        FileIdentity identity{};
        if (IdentityOf(object, identity)) {
            std::lock_guard<std::mutex> lock(m_lock);
            for (const auto& [marked, text] : m_marked) {
                if (!(marked == identity)) continue;
                if (!text) return ERROR_ACCESS_DENIED;
                PSECURITY_DESCRIPTOR made = nullptr;
                if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &made,
                                                                          nullptr))
                    return GetLastError();
                descriptor.reset(made);
                return ERROR_SUCCESS;
            }
        }
        return m_system.Read(object, descriptor);
    }

private:
    SystemLogSecurity m_system;
    LogTrust::Caller m_caller;
    std::mutex m_lock;
    std::vector<std::pair<FileIdentity, const wchar_t*>> m_marked;
};

// The names in folder that match pattern ("kspool.untrusted-*.log").
std::vector<std::wstring> NamesIn(const std::wstring& folder, const wchar_t* pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    UniqueFindHandle search(FindFirstFileW((folder + L"\\" + pattern).c_str(), &found));
    if (search) {
        do names.push_back(found.cFileName);
        while (FindNextFileW(search.get(), &found));
    }
    return names;
}

// <stem>.untrusted-<yyyymmdd-hhmmss><extension>
bool IsStampedName(const std::wstring& name, const std::wstring& stem, const std::wstring& extension) {
    const std::wstring head = stem + L".untrusted-";
    if (name.size() != head.size() + 15 + extension.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    for (size_t i = 0; i < 15; ++i) {
        wchar_t ch = name[head.size() + i];
        if (i == 8 ? ch != L'-' : (ch < L'0' || ch > L'9')) return false;
    }
    return true;
}

// An administrator's service (the tests' own account under Wine) renames what someone else made
// in the log's place, makes a new log with the next line and goes on with it, rotation and all.
struct PlantedLogCase {
    const char* name;
    const wchar_t* descriptor;      // as someone else made it; none: its permissions cannot be read
    const wchar_t* namedInWarning;  // words of what the warning says is wrong
};

void PrintTo(const PlantedLogCase& c, std::ostream* os) { *os << c.name; }

class JobFailureLogPlantedTest : public JobFailureLogTest,
                                 public ::testing::WithParamInterface<PlantedLogCase> {};

TEST_P(JobFailureLogPlantedTest, AdministratorsServiceRenamesItAndWritesANewOne) {
    const PlantedLogCase& c = GetParam();
    ASSERT_TRUE(LoadEnglishTexts());
    SomeoneElsesFiles security;
    ASSERT_TRUE(security.Caller().administrator) << "the tests run as an administrator under Wine";
    const std::wstring folder = m_folder.Path() + L"\\Korvia";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::string planted = "2020-01-01 00:00:00  a line someone else wrote\r\n";
    ASSERT_TRUE(WriteWholeFile(folder + L"\\kspool.log", planted));
    security.Mark(folder + L"\\kspool.log", c.descriptor);

    JobFailureLog log(m_events, folder.c_str(), 1024, security);
    for (int i = 0; i < 15; ++i) ASSERT_TRUE(log.AppendLine(CKString::FromUtf8(MakeLine(0, i).c_str()))) << i;

    // The planted file, untouched, under a name that says what it is.
    std::vector<std::wstring> aside = NamesIn(folder, L"kspool.untrusted-*.log");
    ASSERT_EQ(1u, aside.size());
    EXPECT_TRUE(IsStampedName(aside[0], L"kspool", L".log")) << Narrow(aside[0]);
    EXPECT_EQ(planted, ReadWholeFile(folder + L"\\" + aside[0]));
    // Every line in the new log, which rotated as ever.
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines(log.OlderLogPath(), lines));
    ASSERT_TRUE(ReadLines(log.LogPath(), lines));
    ASSERT_GT(FileSize(log.OlderLogPath()), 0);
    ASSERT_FALSE(lines.empty());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(MakeLine(0, static_cast<int>(15 - lines.size() + i)), lines[i]);
    // One warning: what was wrong and where the file went.
    std::vector<RecordingEventLog::Record> records = m_events.Records();
    ASSERT_EQ(1u, records.size());
    const std::wstring& text = records[0].text;
    EXPECT_EQ(static_cast<WORD>(EVENTLOG_WARNING_TYPE), records[0].type);
    EXPECT_TRUE(IsTextOf(TextId::LogSetAside, text)) << Narrow(text);
    EXPECT_TRUE(NamesPath(text, log.LogPath())) << Narrow(text);
    EXPECT_TRUE(NamesPath(text, folder + L"\\" + aside[0])) << Narrow(text);
    EXPECT_NE(std::wstring::npos, text.find(c.namedInWarning)) << Narrow(text);
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, JobFailureLogPlantedTest,
    ::testing::Values(
        PlantedLogCase{"OwnedByAPlainUser",
                       L"O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x12008D;;;BU)", kSomeone},
        PlantedLogCase{"EveryoneMayRewriteIt", L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;WD)", L"Everyone"},
        PlantedLogCase{"OwnedByAPlainUserWithFullControlForAll", kSomeonesDescriptor, kSomeone},
        PlantedLogCase{"PermissionsThatCannotBeRead", nullptr, L"could not be read"}),
    [](const ::testing::TestParamInfo<PlantedLogCase>& info) { return std::string(info.param.name); });

TEST_F(JobFailureLogTest, FolderThatSomeoneElseMadeIsRenamedAndMadeAnew) {
    ASSERT_TRUE(LoadEnglishTexts());
    SomeoneElsesFiles security;
    const std::wstring folder = m_folder.Path() + L"\\Korvia";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(WriteWholeFile(folder + L"\\kspool.log", "planted\r\n"));
    security.Mark(folder, L"O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;WD)");

    JobFailureLog log(m_events, folder.c_str(), JobFailureLog::kRotationBytes, security);
    ASSERT_TRUE(log.AppendLine(L"first"));
    ASSERT_TRUE(log.AppendLine(L"second"));

    std::vector<std::wstring> aside = NamesIn(m_folder.Path(), L"Korvia.untrusted-*");
    ASSERT_EQ(1u, aside.size());
    EXPECT_TRUE(IsStampedName(aside[0], L"Korvia", L"")) << Narrow(aside[0]);
    EXPECT_EQ("planted\r\n", ReadWholeFile(m_folder.Path() + L"\\" + aside[0] + L"\\kspool.log"));
    EXPECT_EQ(std::string(kUtf8Mark) + "first\r\nsecond\r\n", ReadWholeFile(log.LogPath()));
    std::vector<RecordingEventLog::Record> records = m_events.Records();
    ASSERT_EQ(1u, records.size());
    EXPECT_TRUE(IsTextOf(TextId::LogSetAside, records[0].text)) << Narrow(records[0].text);
    EXPECT_TRUE(NamesPath(records[0].text, folder)) << Narrow(records[0].text);
    EXPECT_TRUE(NamesPath(records[0].text, m_folder.Path() + L"\\" + aside[0])) << Narrow(records[0].text);
    EXPECT_NE(std::wstring::npos, records[0].text.find(kSomeone)) << Narrow(records[0].text);
}

// A viewer holds the planted file without letting it be renamed: the lines are not written to it,
// one warning says why it stays, and the first line after the viewer let go renames it.
TEST_F(JobFailureLogTest, PlantedLogThatCannotBeRenamedYetGetsNoLineUntilItCan) {
    ASSERT_TRUE(LoadEnglishTexts());
    SomeoneElsesFiles security;
    const std::wstring path = m_folder.File(L"kspool.log");
    ASSERT_TRUE(WriteWholeFile(path, "planted\r\n"));
    security.Mark(path, kSomeonesDescriptor);
    JobFailureLog log(m_events, m_folder.Path().c_str(), JobFailureLog::kRotationBytes, security);
    {
        UniqueFile viewer(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(viewer);
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(log.AppendLine(L"lost"));
        EXPECT_EQ("planted\r\n", ReadWholeFile(path));
        std::vector<RecordingEventLog::Record> records = m_events.Records();
        ASSERT_EQ(1u, records.size());
        EXPECT_TRUE(IsTextOf(TextId::LogNotSetAside, records[0].text)) << Narrow(records[0].text);
        EXPECT_TRUE(NamesPath(records[0].text, path)) << Narrow(records[0].text);
    }
    ASSERT_TRUE(log.AppendLine(L"kept"));
    EXPECT_EQ(std::string(kUtf8Mark) + "kept\r\n", ReadWholeFile(path));
    ASSERT_EQ(1u, NamesIn(m_folder.Path(), L"kspool.untrusted-*.log").size());
    std::vector<RecordingEventLog::Record> records = m_events.Records();
    ASSERT_EQ(2u, records.size());
    EXPECT_TRUE(IsTextOf(TextId::LogSetAside, records[1].text)) << Narrow(records[1].text);
}

// A service that runs as a plain user makes nothing and renames nothing: it appends to a proper
// log that an administrator's service made, and otherwise its lines are lost to the file (each
// job's record is in the event log all the same), with one warning however many lines there are.
struct PlainUserCase {
    const char* name;
    bool folderThere;
    const wchar_t* folderDescriptor;  // as the folder's test answers it (none: there is none)
    bool logThere;
    const wchar_t* logDescriptor;
    UINT warning;         // 0: the lines are written, no warning
    bool namesTheFolder;  // the warning names the folder (else the log file)
};

void PrintTo(const PlainUserCase& c, std::ostream* os) { *os << c.name; }

class JobFailureLogPlainUserTest : public JobFailureLogTest,
                                   public ::testing::WithParamInterface<PlainUserCase> {};

TEST_P(JobFailureLogPlainUserTest, AppendsOnlyToWhatAnAdministratorMade) {
    const PlainUserCase& c = GetParam();
    ASSERT_TRUE(LoadEnglishTexts());
    SomeoneElsesFiles security(LogTrust::Caller{kSomeone, false});
    const std::wstring folder = m_folder.Path() + L"\\Korvia", logPath = folder + L"\\kspool.log";
    const std::string planted = "planted\r\n";
    if (c.folderThere) {
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        security.Mark(folder, c.folderDescriptor);
    }
    if (c.logThere) {
        ASSERT_TRUE(WriteWholeFile(logPath, planted));
        security.Mark(logPath, c.logDescriptor);
    }

    JobFailureLog log(m_events, folder.c_str(), JobFailureLog::kRotationBytes, security);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.warning == 0, log.AppendLine(L"line")) << i;

    std::vector<RecordingEventLog::Record> records = m_events.Records();
    if (c.warning == 0) {
        EXPECT_TRUE(records.empty());
        EXPECT_EQ(planted + "line\r\nline\r\nline\r\n", ReadWholeFile(logPath));
        return;
    }
    EXPECT_EQ(c.folderThere, PathExists(folder));
    EXPECT_EQ(c.logThere, PathExists(logPath));
    if (c.logThere) {
        EXPECT_EQ(planted, ReadWholeFile(logPath));
    }
    EXPECT_TRUE(NamesIn(m_folder.Path(), L"*untrusted*").empty());
    EXPECT_TRUE(NamesIn(folder, L"*untrusted*").empty());
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(static_cast<WORD>(EVENTLOG_WARNING_TYPE), records[0].type);
    EXPECT_TRUE(IsTextOf(c.warning, records[0].text)) << Narrow(records[0].text);
    const std::wstring named = c.namesTheFolder ? folder : logPath;
    EXPECT_TRUE(NamesPath(records[0].text, named)) << Narrow(records[0].text);
}

constexpr wchar_t kProperFolder[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200A9;;;BU)(A;OIIO;0x12008D;;;BU)(A;OICI;RC;;;S-1-3-4)";
constexpr wchar_t kProperFile[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x12008D;;;BU)(A;;RC;;;S-1-3-4)";

INSTANTIATE_TEST_SUITE_P(
    Places, JobFailureLogPlainUserTest,
    ::testing::Values(PlainUserCase{"LogAnAdministratorMade", true, kProperFolder, true, kProperFile, 0,
                                    false},
                      PlainUserCase{"NoFolder", false, nullptr, false, nullptr, TextId::LogNotMade, true},
                      PlainUserCase{"NoLog", true, kProperFolder, false, nullptr, TextId::LogNotMade, false},
                      PlainUserCase{"LogSomeoneElseMade", true, kProperFolder, true, kSomeonesDescriptor,
                                    TextId::LogNotTrusted, false},
                      PlainUserCase{"LogUsersMayRewrite", true, kProperFolder, true,
                                    L"O:BAD:P(A;;FA;;;BA)(A;;FW;;;BU)", TextId::LogNotTrusted, false},
                      PlainUserCase{"FolderSomeoneElseMade", true, L"O:S-1-5-21-1-2-3-1001D:(A;OICI;FA;;;WD)",
                                    true, kProperFile, TextId::LogNotTrusted, true},
                      PlainUserCase{"FolderUsersMayAddTo", true, L"O:BAD:P(A;OICI;FA;;;BA)(A;;0x1200AB;;;BU)",
                                    true, kProperFile, TextId::LogNotTrusted, true}),
    [](const ::testing::TestParamInfo<PlainUserCase>& info) { return std::string(info.param.name); });

// ---- the event source's message table ----

TEST(KspoolMessageTableTest, TheOneMessageIsTheRecordsOwnText) {
    UniqueModule kspool(LoadLibraryExW(KspoolPath().c_str(), nullptr,
                                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(kspool);
    const wchar_t* record =
        L"A print job was not delivered.\r\n\r\nPrinter: P 100%\r\nDocument: %1 %s.pdf\r\nReason: why";
    DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(record)};
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ALLOCATE_BUFFER |
                                      FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                  kspool.get(), JobFailureLog::kJobNotDeliveredEvent, 0,
                                  reinterpret_cast<wchar_t*>(&text), 0, reinterpret_cast<va_list*>(arguments));
    ASSERT_NE(0u, length) << GetLastError();
    EXPECT_EQ(std::wstring(record), std::wstring(text, length));
    LocalFree(text);
    EXPECT_EQ(1u, JobFailureLog::kJobNotDeliveredEvent);
}

}  // namespace
