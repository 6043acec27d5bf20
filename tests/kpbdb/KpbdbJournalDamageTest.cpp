// A journal damaged in its middle, or holding a whole record that does not fit the book, opens as
// a damaged book (result 5), whether or not the older header slot still holds an image of its own:
// falling back or stopping early would drop acknowledged changes without a word, and the next
// write would cut them off for good. A record torn at the journal's end is what a crash leaves
// and still opens without it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "KpbdbTestSupport.h"

using namespace kpbdbtest;

namespace {

// Zoe in the image, then Ann, Bob and Cid added one journal record each.
std::vector<uint8_t> JournaledBook(const std::wstring& path) {
    if (!MakeBook(path, "kpb2", "E\tZoe\t9\n")) return {};
    TestBook<WideSet> book;
    if (book.Open(path) != 0) return {};
    for (const wchar_t* name : {L"Ann", L"Bob", L"Cid"})
        if (book.AddEntry(name, L"1") == kpbdb::kNoId) return {};
    book.Close();
    return ReadBytes(path);
}

// Slot B as the older slot of a book that went through a whole-image write: generation 0, its
// image whole (the one slot A's journal follows), its journal empty.
void AddOlderSlot(std::vector<uint8_t>& b) {
    std::memcpy(b.data() + 4096, b.data(), 64);
    for (int i = 16; i < 24; ++i) b[4096 + i] = 0;
    std::vector<uint8_t> slot(b.begin() + 4096, b.begin() + 4096 + 60);
    Put32(b, 4096 + 60, Crc32(slot.data(), slot.size()));
}

// Offsets in a journal record: the payload starts at 24 with next id, removed and put counts;
// the put record follows with its id, kind, field count, then the name's length and units.
constexpr size_t kSequence = 16;
constexpr size_t kPutKind = 24 + 6 + 2;
constexpr size_t kPutNameUnit = kPutKind + 3;

struct DamageCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&, const std::vector<size_t>&)> damage;
    int result;           // of the open
    const wchar_t* names; // the book when it opens
};

TEST(KpbdbJournalDamage, DamageBeforeWholeRecordsIsADamagedBookAndATornEndIsCut) {
    TempDir dir;
    const std::wstring fixture = dir.Path(L"fixture.kpb2");
    const std::vector<uint8_t> journaled = JournaledBook(fixture);
    ASSERT_EQ(JournalRecords(journaled).size(), 3u);

    const DamageCase cases[] = {
        {"first record's payload changed", [](auto& b, auto& j) { b[j[0] + kPutNameUnit] ^= 0x01; }, 5, L""},
        {"second record's magic changed", [](auto& b, auto& j) { b[j[1]] = 'X'; }, 5, L""},
        {"second record's length changed", [](auto& b, auto& j) { b[j[1] + 4] ^= 0x02; }, 5, L""},
        {"second record's sequence out of turn, its CRC made to match",
         [](auto& b, auto& j) {
             b[j[1] + kSequence] = 7;
             FixJournalChecksum(b, j[1]);
         },
         5, L""},
        {"second record puts an invalid record, its CRC made to match",
         [](auto& b, auto& j) {
             b[j[1] + kPutKind] = 3;
             FixJournalChecksum(b, j[1]);
         },
         5, L""},
        {"last record's payload changed", [](auto& b, auto& j) { b[j[2] + kPutNameUnit] ^= 0x01; }, 0,
         L"Zoe;Ann;Bob;"},
        {"last record cut short", [](auto& b, auto&) { b.resize(b.size() - 5); }, 0, L"Zoe;Ann;Bob;"},
    };
    for (const bool olderSlot : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (olderSlot ? ", older slot holds an image" : ", one slot"));
            std::vector<uint8_t> bytes = journaled;
            if (olderSlot) AddOlderSlot(bytes);
            c.damage(bytes, JournalRecords(journaled));
            const std::wstring path = dir.Path(L"damaged.kpb2");
            ASSERT_TRUE(WriteBytes(path, bytes));
            TestBook<WideSet> book;
            const int opened = book.Open(path);
            EXPECT_EQ(opened, c.result);
            if (opened != c.result) continue;
            if (c.result != 0) {
                TestBook<NarrowSet> narrow;
                EXPECT_EQ(narrow.Open(path), c.result) << "either set reads the book alike";
                EXPECT_EQ(ReadBytes(path), bytes) << "a damaged book is never written";
                continue;
            }
            EXPECT_EQ(JoinedNames(book), c.names);
            // The next writer cuts the torn end off and appends its own record.
            ASSERT_NE(book.AddEntry(L"Dan", L"4"), kpbdb::kNoId);
            book.Close();
            ASSERT_EQ(book.Open(path), 0);
            EXPECT_EQ(JoinedNames(book), std::wstring(c.names) + L"Dan;");
        }
    }
}

}  // namespace
