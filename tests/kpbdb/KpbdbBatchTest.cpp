// Batches and calls that change nothing: a batch's changes are seen through its own handle area
// at once, reach the file in one write at its end (or never, when dropped), and a call that
// would leave the book as it is does not touch the file.
#include <gtest/gtest.h>

#include <functional>

#include "KpbdbTestSupport.h"

using namespace kpbdbtest;
using kpbdb::kKindEntry;
using kpbdb::kKindGroup;
using kpbdb::kNoId;

namespace {

template <class Set>
class KpbdbBatch : public ::testing::Test {
protected:
    static constexpr bool kWide = std::is_same_v<Set, WideSet>;
    TempDir dir;
    const std::wstring path = dir.Path(kWide ? L"book.kpb2" : L"book.pb");
    TestBook<Set> book;
    uint16_t ann = kNoId, bob = kNoId, team = kNoId;

    void SetUp() override {
        ASSERT_NE(Set::Batches(), nullptr);
        ASSERT_EQ(book.Create(path), 0);
        ann = book.AddEntry(L"Ann", L"1", {L"Org"});
        bob = book.AddEntry(L"Bob", L"2");
        team = book.AddGroup(L"Team");
        ASSERT_EQ(book.AddToGroup(team, ann), 0);
    }
    std::vector<std::wstring> NamesIn(TestBook<Set>& b) {
        std::vector<std::wstring> names;
        for (const auto& item : b.Enumerate()) names.push_back(item.name);
        return names;
    }
    // What another open of the book (as another process would hold it) lists.
    std::vector<std::wstring> NamesOnDisk() {
        TestBook<Set> other;
        if (other.Open(path, true) != 0) return {L"<does not open>"};
        return NamesIn(other);
    }
};
using BothSets = ::testing::Types<WideSet, NarrowSet>;
TYPED_TEST_SUITE(KpbdbBatch, BothSets);

TYPED_TEST(KpbdbBatch, ChangesAreSeenAtOnceAndWrittenAtTheEnd) {
    auto& book = this->book;
    const std::vector<uint8_t> before = ReadBytes(this->path);
    ASSERT_EQ(book.BeginBatch(), 0);
    const uint16_t cid = book.AddEntry(L"Cid", L"3");
    ASSERT_NE(cid, kNoId);
    EXPECT_EQ(book.Add(kKindEntry, L"Cid", L"3"), kpbdb::kResultExists);  // the batch's own record counts
    ASSERT_EQ(book.AddToGroup(this->team, cid), 0);
    ASSERT_EQ(book.Modify(this->ann, kKindEntry, L"Anna", L"1"), 0);
    ASSERT_EQ(book.Remove(this->bob), 0);
    Item group;
    ASSERT_EQ(book.Get(this->team, &group), 0);
    EXPECT_EQ(group.members, (std::vector<uint16_t>{this->ann, cid}));
    EXPECT_EQ(this->NamesIn(book), (std::vector<std::wstring>{L"Anna", L"Cid", L"Team"}));
    // Nothing has reached the file yet (another open would wait for the batch's lock).
    EXPECT_EQ(ReadBytes(this->path), before);

    ASSERT_EQ(book.EndBatch(true), 0);
    EXPECT_EQ(this->NamesOnDisk(), (std::vector<std::wstring>{L"Anna", L"Cid", L"Team"}));
    // A change after the batch writes by itself again.
    EXPECT_NE(book.AddEntry(L"Dan", L"4"), kNoId);
    EXPECT_EQ(this->NamesOnDisk(), (std::vector<std::wstring>{L"Anna", L"Cid", L"Dan", L"Team"}));
}

TYPED_TEST(KpbdbBatch, DroppedBatchLeavesTheFileAsItWas) {
    auto& book = this->book;
    const std::vector<uint8_t> before = ReadBytes(this->path);
    ASSERT_EQ(book.BeginBatch(), 0);
    ASSERT_NE(book.AddEntry(L"Cid", L"3"), kNoId);
    ASSERT_EQ(book.Remove(this->team), 0);
    ASSERT_EQ(book.EndBatch(false), 0);
    EXPECT_EQ(ReadBytes(this->path), before);
    EXPECT_EQ(this->NamesIn(book), (std::vector<std::wstring>{L"Ann", L"Bob", L"Team"}));
}

TYPED_TEST(KpbdbBatch, NestedBatchesWriteAtTheOutermostEnd) {
    auto& book = this->book;
    const std::vector<uint8_t> before = ReadBytes(this->path);
    ASSERT_EQ(book.BeginBatch(), 0);
    ASSERT_EQ(book.BeginBatch(), 0);
    ASSERT_NE(book.AddEntry(L"Cid", L"3"), kNoId);
    ASSERT_EQ(book.EndBatch(true), 0);
    EXPECT_EQ(ReadBytes(this->path), before);
    ASSERT_EQ(book.EndBatch(true), 0);
    EXPECT_EQ(this->NamesOnDisk(), (std::vector<std::wstring>{L"Ann", L"Bob", L"Cid", L"Team"}));

    // An inner drop drops the whole nest.
    const std::vector<uint8_t> written = ReadBytes(this->path);
    ASSERT_EQ(book.BeginBatch(), 0);
    ASSERT_EQ(book.BeginBatch(), 0);
    ASSERT_NE(book.AddEntry(L"Dan", L"4"), kNoId);
    ASSERT_EQ(book.EndBatch(false), 0);
    ASSERT_EQ(book.EndBatch(true), 0);
    EXPECT_EQ(ReadBytes(this->path), written);
}

TYPED_TEST(KpbdbBatch, RefusedWhereNoChangeIsAllowed) {
    auto& book = this->book;
    EXPECT_EQ(book.EndBatch(true), kpbdb::kResultInvalidArgument);  // none begun
    TestBook<TypeParam> reader;
    ASSERT_EQ(reader.Open(this->path, true), 0);
    EXPECT_EQ(reader.BeginBatch(), kpbdb::kResultReadOnly);
    book.Close();
    EXPECT_EQ(book.BeginBatch(), kpbdb::kResultInvalidArgument);
}

TYPED_TEST(KpbdbBatch, ClosingInsideABatchLosesItAndTheAreaOpensAgain) {
    auto& book = this->book;
    const std::vector<uint8_t> before = ReadBytes(this->path);
    ASSERT_EQ(book.BeginBatch(), 0);
    ASSERT_NE(book.AddEntry(L"Cid", L"3"), kNoId);
    book.Close();  // as the application closes: the file handle, and with it the lock, goes
    EXPECT_EQ(ReadBytes(this->path), before);
    ASSERT_EQ(book.Open(this->path), 0);
    EXPECT_EQ(book.EndBatch(true), kpbdb::kResultInvalidArgument);
    EXPECT_NE(book.AddEntry(L"Dan", L"4"), kNoId);  // the lock is free again
    EXPECT_EQ(this->NamesOnDisk(), (std::vector<std::wstring>{L"Ann", L"Bob", L"Dan", L"Team"}));
}

// Calls that would leave the book as it is answer 0 (or their refusal) and leave every byte of
// the file as it was.
TYPED_TEST(KpbdbBatch, CallsThatChangeNothingWriteNothing) {
    auto& book = this->book;
    const uint16_t ann = this->ann, bob = this->bob, team = this->team;
    struct Case {
        const char* what;
        int expected;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"add a member again", 0, [&] { return book.AddToGroup(team, ann); }},
        {"remove a non-member", 0, [&] { return book.RemoveFromGroup(team, bob); }},
        {"modify an entry with its own fields", 0, [&] { return book.Modify(ann, kKindEntry, L"Ann", L"1", {L"Org"}); }},
        {"modify a group with its own name", 0, [&] { return book.Modify(team, kKindGroup, L"Team", L""); }},
        {"remove a missing record", kpbdb::kResultNotFound, [&] { return book.Remove(0x1234); }},
        {"add a duplicate", kpbdb::kResultExists, [&] { return book.Add(kKindEntry, L"Bob", L"2"); }},
        {"modify into a duplicate", kpbdb::kResultExists, [&] { return book.Modify(ann, kKindEntry, L"Bob", L"2"); }},
        {"an empty batch", 0,
         [&] {
             if (int r = book.BeginBatch(); r != 0) return r;
             return book.EndBatch(true);
         }},
        {"a batch of calls that change nothing", 0,
         [&] {
             if (int r = book.BeginBatch(); r != 0) return r;
             int r = book.AddToGroup(team, ann);
             if (r == 0) r = book.Modify(bob, kKindEntry, L"Bob", L"2");
             const int end = book.EndBatch(true);
             return r != 0 ? r : end;
         }},
        {"a batch whose changes undo each other", 0,
         [&] {
             if (int r = book.BeginBatch(); r != 0) return r;
             int r = book.Modify(ann, kKindEntry, L"Anna", L"1", {L"Org"});
             if (r == 0) r = book.RemoveFromGroup(team, ann);
             if (r == 0) r = book.Modify(ann, kKindEntry, L"Ann", L"1", {L"Org"});
             if (r == 0) r = book.AddToGroup(team, ann);
             const int end = book.EndBatch(true);
             return r != 0 ? r : end;
         }},
        {"a dropped batch", 0,
         [&] {
             if (int r = book.BeginBatch(); r != 0) return r;
             book.AddEntry(L"Cid", L"3");
             return book.EndBatch(false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> before = ReadBytes(this->path);
        EXPECT_EQ(c.call(), c.expected);
        EXPECT_TRUE(ReadBytes(this->path) == before);
    }
    // The same calls with a change in them do write.
    const std::vector<uint8_t> before = ReadBytes(this->path);
    ASSERT_EQ(book.AddToGroup(team, bob), 0);
    EXPECT_FALSE(ReadBytes(this->path) == before);
}

}  // namespace
