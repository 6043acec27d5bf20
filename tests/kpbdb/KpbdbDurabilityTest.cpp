// Crash safety and sharing: a write cut off at any byte leaves a book that opens with either
// the old or the new content; a killed writer loses nothing it reported done; writers in
// several processes never lose an entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <type_traits>

#include "KpbdbTestSupport.h"
#include "kutil/UniqueHandle.h"

using namespace kpbdbtest;
using kpbdb::kKindEntry;
using kpbdb::kNoId;

namespace {

constexpr size_t kHeaderRegion = 8192;

// Everything enumeration shows, as one comparable text.
std::wstring Content(TestBook<WideSet>& book) {
    std::wstring text;
    for (const auto& i : book.Enumerate()) {
        text += std::to_wstring(i.id) + L":" + i.name + L"/" + i.fax + L"/" + i.extras[0] + L"[";
        for (uint16_t m : i.members) text += std::to_wstring(m) + L",";
        text += L"];";
    }
    return text;
}

// A peer process with its output read line by line.
class Peer {
public:
    explicit Peer(const std::wstring& arguments) {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE writePipe = nullptr;
        CreatePipe(&m_read, &writePipe, &sa, 0);
        SetHandleInformation(m_read, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = writePipe;
        si.hStdError = writePipe;
        std::wstring cmd = L"\"" + PeerPath() + L"\" " + arguments;
        if (CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &m_process))
            CloseHandle(m_process.hThread);
        else
            m_process.hProcess = nullptr;
        CloseHandle(writePipe);
    }
    ~Peer() {
        if (m_process.hProcess) {
            TerminateProcess(m_process.hProcess, 9);
            WaitForSingleObject(m_process.hProcess, 10000);
            CloseHandle(m_process.hProcess);
        }
        CloseHandle(m_read);
    }
    bool Started() const { return m_process.hProcess != nullptr; }
    bool ReadLine(std::string& line) {
        for (;;) {
            size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return true;
            }
            char chunk[256];
            DWORD n = 0;
            if (!ReadFile(m_read, chunk, sizeof chunk, &n, nullptr) || n == 0) return false;
            m_buffer.append(chunk, n);
        }
    }
    void Kill() {
        TerminateProcess(m_process.hProcess, 9);
        WaitForSingleObject(m_process.hProcess, 10000);
    }
    int Wait() {
        DWORD code = DWORD(-1);
        if (WaitForSingleObject(m_process.hProcess, 60000) == WAIT_OBJECT_0)
            GetExitCodeProcess(m_process.hProcess, &code);
        return int(code);
    }

private:
    HANDLE m_read = nullptr;
    PROCESS_INFORMATION m_process{};
    std::string m_buffer;
};

// Rebuilds the file as a crash would leave it after the first `count` changed bytes reached the
// disk, in the given order, and checks that it opens with the old or the new content. Bytes
// past the old end read as zeros until written.
void CheckEveryCut(const std::wstring& dir, const std::vector<uint8_t>& before,
                   const std::vector<uint8_t>& after, const std::wstring& oldContent,
                   const std::wstring& newContent, bool headerLast) {
    const size_t length = std::max(before.size(), after.size());
    std::vector<uint8_t> b = before, a = after;
    b.resize(length, 0);
    a.resize(length, 0);
    // Space past the new end is given back only after the flush, as the last step.
    std::vector<size_t> changed;
    for (size_t i = 0; i < after.size(); ++i)
        if (a[i] != b[i]) changed.push_back(i);
    std::stable_partition(changed.begin(), changed.end(),
                          [&](size_t i) { return headerLast ? i >= kHeaderRegion : i < kHeaderRegion; });
    ASSERT_FALSE(changed.empty());

    const std::wstring path = dir + L"cut.kpb2";
    std::vector<uint8_t> file = b;
    for (size_t count = 0; count <= changed.size(); ++count) {
        if (count > 0) file[changed[count - 1]] = a[changed[count - 1]];
        ASSERT_TRUE(WriteBytes(path, count == changed.size() ? after : file));
        TestBook<WideSet> book;
        ASSERT_EQ(book.Open(path), 0) << "cut after " << count << " of " << changed.size() << " bytes"
                                      << (headerLast ? ", header last" : ", header first") << ", next at "
                                      << (count < changed.size() ? changed[count] : 0) << ", sizes "
                                      << before.size() << " -> " << after.size();
        const std::wstring content = Content(book);
        if (count == changed.size())
            EXPECT_EQ(content, newContent);
        else if (headerLast)
            ASSERT_EQ(content, oldContent) << "cut after " << count << " bytes";
        else
            ASSERT_TRUE(content == oldContent || content == newContent) << "cut after " << count << " bytes";
    }
}

TEST(KpbdbCrash, WriteCutAtAnyByteLeavesTheOldOrTheNewBook) {
    TempDir dir;
    const std::wstring path = dir.Path(L"book.kpb2");
    TestBook<WideSet> book;
    ASSERT_EQ(book.Create(path), 0);
    const uint16_t ann = book.AddEntry(L"Ann", L"1", {L"Org"});
    const uint16_t bob = book.AddEntry(L"Bob", L"2");
    const uint16_t team = book.AddGroup(L"Team");
    ASSERT_EQ(book.AddToGroup(team, ann), 0);
    ASSERT_EQ(book.AddToGroup(team, bob), 0);

    struct Step {
        const char* what;
        std::function<int()> change;
    };
    const Step steps[] = {
        {"add", [&] { return book.Add(kKindEntry, L"Cid", L"3"); }},
        {"modify", [&] { return book.Modify(ann, kKindEntry, L"Anna", L"1", {L"Other org"}); }},
        {"add member", [&] { return book.AddToGroup(team, uint16_t(bob + 2)); }},
        {"batch",
         [&] {
             // Several changes of every kind, written as one.
             if (int r = book.BeginBatch(); r != 0) return r;
             const uint16_t dan = book.AddEntry(L"Dan", L"4");
             int r = dan == kNoId ? -1 : book.AddToGroup(team, dan);
             if (r == 0) r = book.Modify(ann, kKindEntry, L"Annie", L"1");
             if (r == 0) r = book.RemoveFromGroup(team, uint16_t(bob + 2));
             if (r == 0) r = book.AddGroup(L"Crew") == kNoId ? -1 : 0;
             const int end = book.EndBatch(true);
             return r != 0 ? r : end;
         }},
        {"remove member entry", [&] { return book.Remove(bob); }},
        {"remove group", [&] { return book.Remove(team); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const std::vector<uint8_t> before = ReadBytes(path);
        const std::wstring oldContent = Content(book);
        ASSERT_EQ(step.change(), 0);
        const std::vector<uint8_t> after = ReadBytes(path);
        const std::wstring newContent = Content(book);
        ASSERT_NE(oldContent, newContent);
        // Each goes into the journal after the image; the header stays as it was.
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + kHeaderRegion, after.begin()));
        // Written in order (image, then header), and with the header overtaking the image.
        CheckEveryCut(dir.Path(L""), before, after, oldContent, newContent, true);
        CheckEveryCut(dir.Path(L""), before, after, oldContent, newContent, false);
    }

    // Once the journal is full, the change that would go past its limit writes a whole image:
    // first after the journal (the image in force lies at the start), then at the start again.
    const uint16_t eve = book.AddEntry(L"Eve", L"5");
    ASSERT_NE(eve, kNoId);
    for (int image = 0; image < 2; ++image) {
        SCOPED_TRACE("whole image " + std::to_string(image));
        bool written = false;
        for (int change = 0; change < 5000 && !written; ++change) {
            const std::vector<uint8_t> before = ReadBytes(path);
            const std::wstring oldContent = Content(book);
            const std::wstring org(59, wchar_t(L'a' + change % 26));
            ASSERT_EQ(book.Modify(eve, kKindEntry, L"Eve", L"5", {org, L"", L"", L"", std::to_wstring(change)}), 0);
            const std::vector<uint8_t> after = ReadBytes(path);
            if (std::equal(before.begin(), before.begin() + kHeaderRegion, after.begin())) continue;
            written = true;
            // The second image goes at the start, and the file ends with it.
            if (image == 1) {
                EXPECT_LT(after.size(), before.size() / 2) << "the journals are given back";
            }
            const std::wstring newContent = Content(book);
            CheckEveryCut(dir.Path(L""), before, after, oldContent, newContent, true);
            CheckEveryCut(dir.Path(L""), before, after, oldContent, newContent, false);
        }
        ASSERT_TRUE(written) << "the journal grows without end";
    }
}

// A writer killed in the middle of a journal record leaves its start at the end of the file. It
// does not count, the next writer cuts it off, and an open that read the book with it sees that
// writer's change, even when the file is as long again as when it read it.
TEST(KpbdbCrash, TornJournalRecordIsCutOffByTheNextWriter) {
    TempDir dir;
    const std::wstring path = dir.Path(L"torn.kpb2");
    const std::wstring copy = dir.Path(L"copy.kpb2");
    {
        TestBook<WideSet> book;
        ASSERT_EQ(book.Create(path), 0);
        ASSERT_NE(book.AddEntry(L"Ann", L"1"), kNoId);
    }
    const std::vector<uint8_t> original = ReadBytes(path);
    // The record that an add appends, made on a copy of the book.
    auto recordOf = [&](const std::wstring& name, std::initializer_list<std::wstring> extras) {
        std::vector<uint8_t> record;
        TestBook<WideSet> book;
        if (!WriteBytes(copy, original) || book.Open(copy) != 0 || book.AddEntry(name, L"26", extras) == kNoId)
            return record;
        const std::vector<uint8_t> after = ReadBytes(copy);
        if (after.size() > original.size()) record.assign(after.begin() + ptrdiff_t(original.size()), after.end());
        return record;
    };
    const std::vector<uint8_t> zed = recordOf(L"Zed", {});
    const std::vector<uint8_t> longer = recordOf(L"Zedekiah", {L"Organization"});
    ASSERT_FALSE(zed.empty());
    ASSERT_GT(longer.size(), zed.size());

    TestBook<WideSet> reader;
    ASSERT_EQ(reader.Open(path), 0);
    ASSERT_EQ(reader.Enumerate().size(), 1u);
    {
        // As a writer killed in the middle of adding Zedekiah left it: as many bytes of its
        // record as adding Zed writes.
        HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, longer.data(), DWORD(zed.size()), &written, nullptr));
        CloseHandle(file);
        ASSERT_EQ(ReadBytes(path).size(), original.size() + zed.size());
    }
    EXPECT_EQ(reader.Enumerate().size(), 1u) << "a torn record is not a change";
    EXPECT_EQ(reader.Get(kNoId, nullptr, L"Zedekiah", L"26"), int(kpbdb::kResultNotFound));

    TestBook<WideSet> writer;
    ASSERT_EQ(writer.Open(path), 0);
    ASSERT_NE(writer.AddEntry(L"Zed", L"26"), kNoId);
    EXPECT_EQ(ReadBytes(path), [&] {
        std::vector<uint8_t> expected = original;
        expected.insert(expected.end(), zed.begin(), zed.end());
        return expected;
    }()) << "the torn start was cut off";
    EXPECT_EQ(reader.Get(kNoId, nullptr, L"Zed", L"26"), 0);
    EXPECT_EQ(reader.Enumerate().size(), 2u);
    ASSERT_NE(writer.AddEntry(L"Bob", L"2"), kNoId);
    EXPECT_EQ(reader.Enumerate().size(), 3u);
}

TEST(KpbdbCrash, KilledWriterLosesNoReturnedChange) {
    TempDir dir;
    const std::wstring path = dir.Path(L"killed.kpb2");
    {
        TestBook<WideSet> book;
        ASSERT_EQ(book.Create(path), 0);
    }
    std::mt19937 random(20240611);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const std::wstring prefix = L"R" + std::to_wstring(round) + L"_";
        Peer peer(L"add \"" + path + L"\" " + prefix + L" 400");
        ASSERT_TRUE(peer.Started());
        const int wanted = 1 + int(random() % 20);
        int reported = 0;
        std::string line;
        while (reported < wanted && peer.ReadLine(line)) {
            ASSERT_EQ(line.rfind("ok ", 0), 0u) << line;
            ++reported;
        }
        peer.Kill();
        while (peer.ReadLine(line)) ++reported;  // lines already in the pipe were returned adds

        TestBook<WideSet> book;
        ASSERT_EQ(book.Open(path), 0);
        int present = 0;
        for (const auto& item : book.Enumerate())
            if (item.name.rfind(prefix, 0) == 0) ++present;
        // Every reported add is there; at most the one in flight comes on top; no gaps.
        EXPECT_GE(present, reported);
        EXPECT_LE(present, reported + 1);
        for (int i = 0; i < present; ++i)
            EXPECT_EQ(book.Get(kNoId, nullptr, prefix + std::to_wstring(i), std::to_wstring(1000 + i)), 0)
                << i;
        EXPECT_NE(book.AddEntry(L"After " + std::to_wstring(round), L"7"), kNoId);
    }
}

// Creating a book over an existing one in a peer whose engine is stopped at one of the calls
// that change files: killed there, as by a crash, or failing there, as on a full disk.
struct StoppedCreate {
    int exitCode = -1;
    int result = -1;                 // the create's result; -1 when the peer died first
    std::vector<std::string> calls;  // the calls reached, in order
};

StoppedCreate RunStopped(const std::wstring& arguments) {
    StoppedCreate run;
    std::string output;
    run.exitCode = RunProcess(L"\"" + PeerPath() + L"\" " + arguments, &output);
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        if (line.rfind("call ", 0) == 0) run.calls.push_back(line.substr(line.find(' ', 5) + 1));
        if (line.rfind("result ", 0) == 0) run.result = std::stoi(line.substr(7));
    }
    return run;
}

StoppedCreate RunStoppedCreate(const std::wstring& path, const wchar_t* set, const wchar_t* mode,
                               size_t stopAt) {
    return RunStopped(L"create \"" + path + L"\" " + set + L" " + mode + L" " + std::to_wstring(stopAt));
}

std::vector<std::wstring> FilesIn(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

template <class Set>
class KpbdbCreateOverABook : public ::testing::Test {
protected:
    static constexpr bool kWide = std::is_same_v<Set, WideSet>;
    const wchar_t* SetName() const { return kWide ? L"wide" : L"narrow"; }
    TempDir dir;
    const std::wstring name = kWide ? L"book.kpb2" : L"book.pb";
    const std::wstring path = dir.Path(name);

    void MakeOldBook() {
        for (const std::wstring& file : FilesIn(dir.Path(L""))) DeleteFileW(dir.Path(file).c_str());
        TestBook<Set> book;
        ASSERT_EQ(book.Create(path), 0);
        ASSERT_NE(book.AddEntry(L"Ann", L"1"), kNoId);
        ASSERT_NE(book.AddGroup(L"Team"), kNoId);
    }
    // The names in the book at the path, or a mark when it does not open.
    std::wstring Content() {
        TestBook<Set> book;
        if (int r = book.Open(path); r != 0) return L"<does not open: " + std::to_wstring(r) + L">";
        std::wstring text;
        for (const auto& item : book.Enumerate()) text += item.name + L";";
        return text;
    }
    // Files in the folder beside the book.
    std::vector<std::wstring> Others() {
        std::vector<std::wstring> files = FilesIn(dir.Path(L""));
        files.erase(std::remove(files.begin(), files.end(), name), files.end());
        return files;
    }

    const std::wstring oldContent = L"Ann;Team;";
    const std::wstring newContent = L"";
};
using BothSets = ::testing::Types<WideSet, NarrowSet>;
TYPED_TEST_SUITE(KpbdbCreateOverABook, BothSets);

TYPED_TEST(KpbdbCreateOverABook, HandleHoldsTheBookAtThePathAndNothingIsLeftBeside) {
    this->MakeOldBook();
    TestBook<TypeParam> created;
    ASSERT_EQ(created.Create(this->path), 0);
    EXPECT_EQ(created.Enumerate().size(), 0u);
    ASSERT_NE(created.AddEntry(L"Cid", L"3"), kNoId);
    EXPECT_EQ(this->Content(), L"Cid;");  // written through the handle, read back by path
    EXPECT_TRUE(this->Others().empty());
}

TYPED_TEST(KpbdbCreateOverABook, BookHeldOpenElsewhereIsNotReplaced) {
    this->MakeOldBook();
    TestBook<TypeParam> holder;
    ASSERT_EQ(holder.Open(this->path), 0);
    TestBook<TypeParam> created;
    EXPECT_EQ(created.Create(this->path), kpbdb::kResultCannotOpen);
    EXPECT_EQ(this->Content(), this->oldContent);
    EXPECT_EQ(holder.Enumerate().size(), 2u);
    EXPECT_TRUE(this->Others().empty());
}

TYPED_TEST(KpbdbCreateOverABook, KilledAtEveryWriteLeavesTheOldOrTheNewBook) {
    this->MakeOldBook();
    ASSERT_EQ(this->Content(), this->oldContent);
    const StoppedCreate whole = RunStoppedCreate(this->path, this->SetName(), L"count", 0);
    ASSERT_EQ(whole.exitCode, 0);
    ASSERT_EQ(whole.result, 0);
    ASSERT_EQ(this->Content(), this->newContent);
    ASSERT_TRUE(this->Others().empty());
    const auto move = std::find(whole.calls.begin(), whole.calls.end(), "MoveFileExW");
    ASSERT_NE(move, whole.calls.end());
    const size_t movedBy = size_t(move - whole.calls.begin()) + 1;

    for (size_t at = 1; at <= whole.calls.size(); ++at) {
        const std::string call = whole.calls[at - 1];
        SCOPED_TRACE("killed at call " + std::to_string(at) + " " + call);
        this->MakeOldBook();
        const StoppedCreate run = RunStoppedCreate(this->path, this->SetName(), L"kill", at);
        ASSERT_EQ(run.exitCode, 9);
        ASSERT_EQ(run.calls.size(), at);
        // The path names the old book until the move, the new one from then on.
        const std::wstring content = this->Content();
        EXPECT_EQ(content, at <= movedBy ? this->oldContent : this->newContent);
        // While the book's bytes are written the temporary file goes with the process.
        const std::vector<std::wstring> left = this->Others();
        if (call == "WriteFile" || call == "SetEndOfFile" || call == "FlushFileBuffers") {
            EXPECT_TRUE(left.empty());
        }
        std::printf("%ls create killed at call %zu (%s): %s book, %zu file(s) left beside it\n",
                    this->SetName(), at, call.c_str(), content == this->oldContent ? "old" : "new",
                    left.size());
    }
}

TYPED_TEST(KpbdbCreateOverABook, FailingAtEveryWriteKeepsABookAndLeavesNoFileBehind) {
    this->MakeOldBook();
    const StoppedCreate whole = RunStoppedCreate(this->path, this->SetName(), L"count", 0);
    ASSERT_EQ(whole.result, 0);
    const size_t movedBy =
        size_t(std::find(whole.calls.begin(), whole.calls.end(), "MoveFileExW") - whole.calls.begin()) + 1;
    for (size_t at = 1; at <= whole.calls.size(); ++at) {
        SCOPED_TRACE("failed at call " + std::to_string(at) + " " + whole.calls[at - 1]);
        this->MakeOldBook();
        const StoppedCreate run = RunStoppedCreate(this->path, this->SetName(), L"fail", at);
        ASSERT_EQ(run.exitCode, 0);
        ASSERT_GE(run.result, 0);
        const std::wstring content = this->Content();
        if (run.result == 0 || at <= movedBy) {
            EXPECT_EQ(content, run.result == 0 ? this->newContent : this->oldContent);
        }
        EXPECT_TRUE(content == this->oldContent || content == this->newContent) << content;
        EXPECT_TRUE(this->Others().empty());
    }
}

// A batch of many changes in a peer whose engine is killed, or fails as on a full disk, at each
// of the calls that write the batch: the book opens with none of the batch or all of it. The
// batch goes into the journal, or, with the journal nearly full, into a whole new image.
TEST(KpbdbCrash, BatchStoppedAtEveryWriteLeavesAllOrNothing) {
    for (const bool journalFull : {false, true}) {
        SCOPED_TRACE(journalFull ? "journal nearly full" : "journal empty");
        TempDir dir;
        const std::wstring path = dir.Path(L"batch.kpb2");
        {
            TestBook<WideSet> book;
            ASSERT_EQ(book.Create(path), 0);
            const uint16_t ann = book.AddEntry(L"Ann", L"1");
            const uint16_t bob = book.AddEntry(L"Bob", L"2");
            const uint16_t team = book.AddGroup(L"Team");
            ASSERT_EQ(book.AddToGroup(team, ann), 0);
            ASSERT_EQ(book.AddToGroup(team, bob), 0);
            // Edits of Ann's organization, until the batch no longer fits the journal.
            for (int i = 0; journalFull && ReadBytes(path).size() < kHeaderRegion + (127u << 10); ++i)
                ASSERT_EQ(book.Modify(ann, kKindEntry, L"Ann", L"1", {std::wstring(59, wchar_t(L'a' + i % 26))}), 0);
        }
        const std::vector<uint8_t> original = ReadBytes(path);
        auto content = [&] {
            TestBook<WideSet> book;
            if (int r = book.Open(path); r != 0) return L"<does not open: " + std::to_wstring(r) + L">";
            return Content(book);
        };
        const std::wstring oldContent = content();
        const std::wstring batchArguments = L"batch \"" + path + L"\" ";
        const StoppedCreate whole = RunStopped(batchArguments + L"count 0");
        ASSERT_EQ(whole.exitCode, 0);
        ASSERT_EQ(whole.result, 0);
        const std::wstring newContent = content();
        {
            TestBook<WideSet> book;
            ASSERT_EQ(book.Open(path), 0);
            EXPECT_EQ(book.Enumerate().size(), 43u);  // Ann, Team, Crew and 40 new entries
            const std::vector<uint8_t> written = ReadBytes(path);
            EXPECT_EQ(std::equal(original.begin(), original.begin() + kHeaderRegion, written.begin()), !journalFull)
                << "a whole image is written only when the journal is full";
        }
        ASSERT_FALSE(whole.calls.empty());

        for (const wchar_t* mode : {L"kill", L"fail"}) {
            for (size_t at = 1; at <= whole.calls.size(); ++at) {
                SCOPED_TRACE(std::string(mode == std::wstring(L"kill") ? "killed" : "failed") + " at call " +
                             std::to_string(at) + " " + whole.calls[at - 1]);
                ASSERT_TRUE(WriteBytes(path, original));
                const StoppedCreate run = RunStopped(batchArguments + mode + L" " + std::to_wstring(at));
                const std::wstring now = content();
                EXPECT_TRUE(now == oldContent || now == newContent) << now;
                if (mode == std::wstring(L"kill")) {
                    EXPECT_EQ(run.exitCode, 9);
                } else {
                    EXPECT_EQ(run.exitCode, 0);
                    if (run.result == 0) {
                        EXPECT_EQ(now, newContent);
                    } else {
                        EXPECT_EQ(now, oldContent) << "a failed write leaves nothing of the batch";
                    }
                }
                if (at == 1) {
                    EXPECT_EQ(now, oldContent);
                }
            }
        }
    }
}

TEST(KpbdbSharing, ConcurrentAddsFromThreeProcessesAllArrive) {
    TempDir dir;
    const std::wstring path = dir.Path(L"busy.kpb2");
    TestBook<WideSet> book;
    ASSERT_EQ(book.Create(path), 0);
    constexpr int kEach = 40;
    Peer first(L"add \"" + path + L"\" A_ " + std::to_wstring(kEach));
    Peer second(L"add \"" + path + L"\" B_ " + std::to_wstring(kEach));
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(second.Started());
    for (int i = 0; i < kEach; ++i)
        ASSERT_EQ(book.Add(kKindEntry, L"C_" + std::to_wstring(i), std::to_wstring(1000 + i)), 0);
    std::string line;
    while (first.ReadLine(line)) {
    }
    while (second.ReadLine(line)) {
    }
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);

    const auto items = book.Enumerate();
    EXPECT_EQ(items.size(), size_t(3 * kEach));
    std::vector<int16_t> ids;
    for (const auto& item : items) ids.push_back(item.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    for (const wchar_t* prefix : {L"A_", L"B_", L"C_"})
        for (int i = 0; i < kEach; ++i)
            EXPECT_EQ(book.Get(kNoId, nullptr, prefix + std::to_wstring(i), std::to_wstring(1000 + i)), 0);
}

TEST(KpbdbSharing, OtherProcessSeesTheChangeAtItsNextCall) {
    TempDir dir;
    const std::wstring path = dir.Path(L"watched.kpb2");
    TestBook<WideSet> book;
    ASSERT_EQ(book.Create(path), 0);
    ASSERT_NE(book.AddEntry(L"Ann", L"1"), kNoId);
    const std::wstring eventName = L"Local\\kpbdb_watch_" + std::to_wstring(GetCurrentProcessId());
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    ASSERT_NE(event, nullptr);
    Peer watcher(L"watch \"" + path + L"\" Zed " + eventName);
    std::string line;
    ASSERT_TRUE(watcher.ReadLine(line));
    ASSERT_EQ(line, "ready");
    // The watcher holds the book open; this process still writes to it.
    ASSERT_NE(book.AddEntry(L"Zed", L"26"), kNoId);
    SetEvent(event);
    EXPECT_EQ(watcher.Wait(), 0);
    CloseHandle(event);
}

}  // namespace

namespace {

// Another process holds a batch: a reader whose cached book went stale and a new open both
// read the book as it was before the batch, without waiting for it; a writer waits (at most a
// few seconds, then result 6); the batch's end brings its changes to all of them.
TEST(KpbdbSharing, ReadersGoOnWhileAnotherProcessHoldsABatch) {
    TempDir dir;
    const std::wstring path = dir.Path(L"held.kpb2");
    TestBook<WideSet> reader;
    ASSERT_EQ(reader.Create(path), 0);
    ASSERT_NE(reader.AddEntry(L"Ann", L"1"), kNoId);
    ASSERT_EQ(JoinedNames(reader), L"Ann;");
    const std::wstring eventName = L"kpbdb_test_hold_" + std::to_wstring(GetCurrentProcessId());
    UniqueHandle end(CreateEventW(nullptr, TRUE, FALSE, eventName.c_str()));
    ASSERT_TRUE(end);
    Peer peer(L"hold \"" + path + L"\" " + eventName);
    ASSERT_TRUE(peer.Started());
    std::string line;
    ASSERT_TRUE(peer.ReadLine(line));
    ASSERT_EQ(line, "ready");

    // The peer's change before its batch left the reader's cached book stale.
    Item ann;
    EXPECT_EQ(reader.Get(1, &ann), 0);
    EXPECT_EQ(ann.name, L"Ann");
    EXPECT_EQ(JoinedNames(reader), L"Ann;Before;");
    TestBook<WideSet> fresh;
    EXPECT_EQ(fresh.Open(path, true), 0);
    EXPECT_EQ(JoinedNames(fresh), L"Ann;Before;");
    EXPECT_EQ(reader.Add(kKindEntry, L"Bob", L"2"), kpbdb::kResultBusy) << "writers still wait for the batch";

    SetEvent(end.get());
    ASSERT_TRUE(peer.ReadLine(line));
    EXPECT_EQ(line, "result 0");
    EXPECT_EQ(peer.Wait(), 0);
    const std::wstring all = L"Ann;Before;Held 0;Held 1;Held 2;Held 3;Held 4;Held 5;Held 6;Held 7;Held 8;Held 9;";
    EXPECT_EQ(JoinedNames(reader), all);
    EXPECT_EQ(JoinedNames(fresh), all);
}

}  // namespace
