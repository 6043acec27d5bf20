// The failure log file on its own: rotation, several writers at once, readers that hold it.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "JobFailureLog.h"
#include "UniqueHandle.h"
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
        // users: list, read, add files to the folder; read and append to the files in it
        {kUsers, FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_READ_EA | FILE_TRAVERSE | FILE_READ_ATTRIBUTES |
                     READ_CONTROL | SYNCHRONIZE,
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
    };
    for (const Expectation& e : {Expectation{"folder", JobFailureLog::FolderSecurity(), &folderAces},
                                 Expectation{"file", JobFailureLog::FileSecurity(), &fileAces}}) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(e.descriptor, SDDL_REVISION_1, &descriptor,
                                                                         nullptr))
            << e.what;
        std::vector<AceSeen> aces;
        bool isProtected = false;
        ReadDacl(descriptor, aces, isProtected);
        LocalFree(descriptor);
        EXPECT_TRUE(isProtected) << e.what;  // nothing inherited from the common application data
        EXPECT_EQ(*e.aces, aces) << e.what;
        // Nobody but administrators and the system may change, delete or take over anything.
        for (const AceSeen& ace : aces) {
            if (ace.sid == kSystem || ace.sid == kAdministrators) continue;
            EXPECT_EQ(0u, ace.mask & (DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER |
                                      ((ace.flags & INHERIT_ONLY_ACE) ? FILE_WRITE_DATA : 0)))
                << e.what;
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
}

TEST_F(JobFailureLogTest, ExistingFolderIsUsedAndALineThatCannotBeWrittenIsReported) {
    // Made by someone else, for administrators only.
    std::wstring folder = m_folder.Path() + L"\\Korvia";
    PSECURITY_DESCRIPTOR narrow = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;BA)", SDDL_REVISION_1,
                                                                     &narrow, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), narrow, FALSE};
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), &attributes));
    LocalFree(narrow);
    JobFailureLog log(m_events, folder.c_str());
    ASSERT_TRUE(log.AppendLine(L"first"));

    // A log file that cannot be opened (here a folder has its name): the record still goes to
    // the event log, followed by one that names the file and the system's reason.
    ASSERT_TRUE(DeleteFileW(log.LogPath()));
    ASSERT_TRUE(CreateDirectoryW(log.LogPath(), nullptr));
    LoadEnglishTexts();
    log.Record(*TicketRecord(1, L""), DeliveryFailure::NoDestination, L"");
    std::vector<RecordingEventLog::Record> records = m_events.Records();
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(EVENTLOG_ERROR_TYPE, records[0].type);
    EXPECT_EQ(static_cast<WORD>(EVENTLOG_WARNING_TYPE), records[1].type);
    EXPECT_EQ(JobFailureLog::kJobNotDeliveredEvent, records[1].eventId);
    EXPECT_EQ(L"kspool", records[1].source);
    const std::wstring prefix = std::wstring(log.LogPath()) + L": ";
    EXPECT_EQ(0u, records[1].text.find(prefix)) << std::string(records[1].text.begin(), records[1].text.end());
    EXPECT_GT(records[1].text.size(), prefix.size());
    RemoveDirectoryW(log.LogPath());
}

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
