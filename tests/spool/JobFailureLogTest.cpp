// The failure log file on its own: rotation, several writers at once, readers that hold it.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "JobFailureLog.h"
#include "UniqueHandle.h"
#include "support/RecordingEventLog.h"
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

TEST_F(JobFailureLogTest, ReadersThatHoldTheFilesNeitherBlockLinesNorUnboundTheLog) {
    const ULONGLONG kRotation = 2048;
    JobFailureLog log(m_events, m_folder.Path().c_str(), kRotation);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(log.AppendLine(CKString::FromUtf8(MakeLine(0, i).c_str())));
    ASSERT_GT(FileSize(log.OlderLogPath()), 0);

    // A viewer holds both files open for reading the way editors do, sharing reading and writing
    // but not deletion, so that neither can be moved aside.
    auto holdForReading = [](const wchar_t* path) {
        return UniqueFile(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    };
    UniqueFile older = holdForReading(log.OlderLogPath());
    UniqueFile newer = holdForReading(log.LogPath());
    ASSERT_TRUE(older && newer);
    ULONGLONG start = GetTickCount64();
    for (int i = 40; i < 80; ++i) ASSERT_TRUE(log.AppendLine(CKString::FromUtf8(MakeLine(0, i).c_str())));
    EXPECT_LT(GetTickCount64() - start, 2000u);  // no waiting for the viewer
    EXPECT_LE(FileSize(log.LogPath()), static_cast<LONGLONG>(kRotation));
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadLines(log.LogPath(), lines));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(MakeLine(0, 79), lines.back());
}

TEST_F(JobFailureLogTest, LineWithBreaksAndControlsStaysOneLine) {
    EXPECT_STREQ(L"a  b c d e f", JobFailureLog::OneLine(L"a\r\nb\tc\x1b" L"d\x2028" L"e\x85" L"f").GetString());
}

TEST_F(JobFailureLogTest, FolderIsMadeWhenMissing) {
    std::wstring folder = m_folder.Path() + L"\\Korvia";
    JobFailureLog log(m_events, folder.c_str());
    ASSERT_TRUE(log.AppendLine(L"first"));
    EXPECT_EQ(std::string(kUtf8Mark) + "first\r\n", ReadWholeFile(folder + L"\\kspool.log"));
}

}  // namespace
