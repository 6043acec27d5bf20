// Mutated books, opened and enumerated in this process: the engine refuses them or reads them
// cleanly, never crashes, hangs or writes past a record's buffers. Deterministic seed.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "KpbdbTestSupport.h"

using namespace kpbdbtest;

namespace {

constexpr int kRoundsPerFixture = 800;

// Header slot 0 of a fresh book: image offset at 24, length at 32, image CRC at 36, slot CRC at 60.
void FixChecksums(std::vector<uint8_t>& b) {
    if (b.size() < 64) return;
    const uint32_t offset = Get32(b, 24);
    const uint32_t length = Get32(b, 32);
    if (offset <= b.size() && length <= b.size() - offset) Put32(b, 36, Crc32(b.data() + offset, length));
    Put32(b, 60, Crc32(b.data(), 60));
}

std::vector<uint8_t> Mutate(const std::vector<uint8_t>& original, std::mt19937& random) {
    std::vector<uint8_t> b = original;
    auto pick = [&](size_t n) { return n ? size_t(random() % n) : 0; };
    const size_t imageStart = 8192;
    const size_t imageLength = Get32(original, 32);
    const std::vector<size_t> journal = JournalRecords(original);
    switch (random() % (journal.empty() ? 7 : 9)) {
        case 0:  // bits flipped anywhere, checksums left as they are
            for (int i = 0, n = 1 + int(pick(8)); i < n; ++i) b[pick(b.size())] ^= uint8_t(1 << pick(8));
            break;
        case 1:  // cut short
            b.resize(pick(b.size()));
            break;
        case 2:  // image bytes changed, checksums made to match
            for (int i = 0, n = 1 + int(pick(4)); i < n; ++i)
                b[imageStart + pick(imageLength)] = uint8_t(random());
            FixChecksums(b);
            break;
        case 3: {  // image bytes inserted or removed, length and checksums made to match
            size_t at = imageStart + pick(imageLength);
            size_t length = imageLength;
            if (random() % 2) {
                const size_t n = 1 + pick(6);
                b.insert(b.begin() + at, n, uint8_t(random()));
                length += n;
            } else {
                size_t n = std::min<size_t>(1 + pick(6), imageStart + imageLength - at);
                b.erase(b.begin() + at, b.begin() + at + n);
                length -= n;
            }
            Put32(b, 32, uint32_t(length));
            FixChecksums(b);
            break;
        }
        case 4: {  // a header field set to an extreme value, checksums made to match
            static const size_t fields[] = {8, 9, 10, 11, 12, 14, 16, 24, 28, 32};
            static const uint32_t values[] = {0,          1,    0xFF, 0xFFFF, 0x7FFFFFFF,
                                              0xFFFFFFFF, 8191, 8192, 1 << 30};
            const size_t at = fields[pick(std::size(fields))];
            const uint32_t v = values[pick(std::size(values))];
            if (at <= 11)
                b[at] = uint8_t(v);
            else if (at <= 14)
                b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
            else
                Put32(b, at, v);
            FixChecksums(b);
            break;
        }
        case 5:  // a count or length byte of the image made large
            for (int i = 0, n = 1 + int(pick(3)); i < n; ++i)
                b[imageStart + pick(imageLength)] = uint8_t(0xF0 | random());
            FixChecksums(b);
            break;
        case 7: {  // journal bytes changed (its numbers too), the record's checksum made to match
            const size_t at = journal[pick(journal.size())];
            const size_t length = Get32(b, at + 4);
            for (int i = 0, n = 1 + int(pick(3)); i < n; ++i) {
                const size_t where = pick(4) == 0 ? at + 4 + pick(16) : at + 24 + pick(length);
                b[where] = uint8_t(random() % 2 ? random() : 0xF0 | random());
            }
            FixJournalChecksum(b, at);
            break;
        }
        case 8: {  // the book cut inside the journal, or a journal record dropped or repeated
            const size_t at = journal[pick(journal.size())];
            const size_t end = at + 24 + Get32(b, at + 4);
            if (random() % 2) {
                b.resize(at + pick(end - at));
            } else if (random() % 2) {
                b.erase(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(end));
            } else {
                b.insert(b.begin() + ptrdiff_t(end), original.begin() + ptrdiff_t(at), original.begin() + ptrdiff_t(end));
            }
            break;
        }
        default:  // the second header slot filled with a copy of the first pointing elsewhere
            std::memcpy(b.data() + 4096, b.data(), 64);
            b[4096 + 16] = uint8_t(2 + pick(3));  // newer generation
            Put32(b, 4096 + 24, uint32_t(pick(b.size() + 100)));
            Put32(b, 4096 + 32, uint32_t(pick(b.size())));
            Put32(b, 4096 + 60, Crc32(b.data() + 4096, 60));
            break;
    }
    return b;
}

template <class Set>
void Exercise(const std::wstring& path, bool tryChange, bool& opened) {
    TestBook<Set> book;
    int r = book.Open(path);
    if (r != 0) {
        ASSERT_FALSE(Set::IsOpen(book.handle));
        return;
    }
    opened = true;
    auto record = book.NewRecord();
    uint16_t cursor = kpbdb::kCursorStart;
    int32_t done = 0;
    int calls = 0;
    while (!done) {
        record->Reset();
        book.api().find2(&book.handle, &record->pbe, nullptr, &cursor, &done);
        ASSERT_LE(++calls, book.Capacity() + 1) << "enumeration does not end";
        ASSERT_LE(record->pbe.memberCount, record->MemberBufferSize());
        ASSERT_EQ(record->Guard(), 0);
    }
    for (uint16_t id : {1, 2, 3, 255, 0x7FFE, 0xFFFF}) {
        record->Reset();
        int32_t result = -1;
        book.api().get(&book.handle, &record->pbe, nullptr, nullptr, id, &result);
        ASSERT_EQ(record->Guard(), 0);
    }
    // A book the engine accepted stays one after a change.
    if (tryChange && book.handle.isWideFormat == (std::is_same_v<Set, WideSet> ? 1 : 0)) {
        uint16_t id = book.AddEntry(L"Fuzz", L"1");
        if (id != kpbdb::kNoId) {
            ASSERT_EQ(book.Remove(id), 0);
        }
        book.Close();
        ASSERT_EQ(book.Open(path), 0);
    }
}

template <class Set>
void ChangeBook(const std::wstring& path) {
    TestBook<Set> book;
    ASSERT_EQ(book.Open(path), 0);
    Item cid, team;
    ASSERT_EQ(book.Get(kpbdb::kNoId, &cid, L"Cid", L"333"), 0);
    ASSERT_EQ(book.Get(kpbdb::kNoId, &team, L"Team", L""), 0);
    const uint16_t dan = book.AddEntry(L"Dan", L"4444", {L"Org"});
    ASSERT_NE(dan, kpbdb::kNoId);
    ASSERT_EQ(book.AddToGroup(uint16_t(team.id), dan), 0);
    ASSERT_EQ(book.Modify(dan, kpbdb::kKindEntry, L"Daniel", L"4444"), 0);
    ASSERT_EQ(book.Remove(uint16_t(cid.id)), 0);  // also leaves Team
    ASSERT_NE(book.AddGroup(L"Crew"), kpbdb::kNoId);
}

TEST(KpbdbFuzz, MutatedBooksAreRefusedOrReadCleanly) {
    TempDir dir;
    std::mt19937 random(0x6B706264);
    const std::string listing =
        "E\tHans Müller\t+49 30 1234567\tMüller & Söhne\t\t007\t030 555\thans@example.com\n"
        "E\tAnn\t1\n"
        "E\tBob\t22\tAcme\n"
        "E\tCid\t333\n"
        "G\tTeam\tAnn\t1\tBob\t22\tCid\t333\n"
        "G\tSolo\tHans Müller\t+49 30 1234567\n"
        "G\tEmpty\n";
    int opened = 0, refused = 0;
    for (const char* format : {"kpb2", "kpb", "pb"}) {
        SCOPED_TRACE(format);
        const std::wstring fixture = dir.Path(L"fixture");
        ASSERT_TRUE(MakeBook(fixture, format, listing));
        const std::vector<uint8_t> plain = ReadBytes(fixture);
        ASSERT_GT(plain.size(), 8192u);
        // The same book after changes of every kind, which its journal holds.
        if (std::string(format) == "pb") {
            ASSERT_NO_FATAL_FAILURE(ChangeBook<NarrowSet>(fixture));
        } else {
            ASSERT_NO_FATAL_FAILURE(ChangeBook<WideSet>(fixture));
        }
        const std::vector<uint8_t> journaled = ReadBytes(fixture);
        ASSERT_GE(JournalRecords(journaled).size(), 5u);
        const std::wstring path = dir.Path(L"mutant");
        for (int round = 0; round < kRoundsPerFixture; ++round) {
            SCOPED_TRACE(round);
            const std::vector<uint8_t>& original = round % 2 ? journaled : plain;
            ASSERT_TRUE(WriteBytes(path, Mutate(original, random)));
            bool wideOpened = false, narrowOpened = false;
            const bool tryChange = round % 8 == 0;
            ASSERT_NO_FATAL_FAILURE(Exercise<WideSet>(path, tryChange, wideOpened));
            ASSERT_NO_FATAL_FAILURE(Exercise<NarrowSet>(path, tryChange, narrowOpened));
            EXPECT_EQ(wideOpened, narrowOpened);
            (wideOpened ? opened : refused)++;
        }
    }
    // Both outcomes must occur, or the mutations miss the decoder or the fixture is broken.
    EXPECT_GT(opened, 100);
    EXPECT_GT(refused, 100);
    std::printf("fuzz: %d mutants opened, %d refused\n", opened, refused);
}

}  // namespace
