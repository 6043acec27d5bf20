// Search matching: each token must start a word of the name or organization, ignoring case,
// or a digit group of the fax number, ignoring separators.
#include <gtest/gtest.h>

#include <set>

#include "KpbdbTestSupport.h"

using namespace kpbdbtest;

namespace {

// One query and the exact names it must find. A set, so the order in which the engine returns
// records does not matter, while a missing or extra name fails.
struct SearchCase {
    std::vector<std::wstring> tokens;
    std::set<std::wstring> expected;
};

// Expected names refer to the four records CheckSearch adds, so both must change together. All
// tokens of a row must match, but each may match a different field: dup* hits the name and acme*
// the organization. A hyphen starts a new word and an apostrophe does not, hence marie* matches
// and brien* fails. In +49 30 1234567 the digits run on across separators: 301* starts at the
// group 30, while 234* starts inside a group and finds nothing.
const SearchCase kCases[] = {
    {{}, {L"Hans Müller", L"Anne-Marie Dupont", L"O'Brien Pat", L"Family"}},
    {{L"mül*"}, {L"Hans Müller"}},
    {{L"MÜL*"}, {L"Hans Müller"}},
    {{L"hans*", L"mül*"}, {L"Hans Müller"}},
    {{L"söh*"}, {L"Hans Müller"}},
    {{L"ller*"}, {}},
    {{L"anne-m*"}, {L"Anne-Marie Dupont"}},
    {{L"marie*"}, {L"Anne-Marie Dupont"}},
    {{L"dup*", L"acme*"}, {L"Anne-Marie Dupont"}},
    {{L"hans*", L"acme*"}, {}},
    {{L"o'b*"}, {L"O'Brien Pat"}},
    {{L"brien*"}, {}},
    {{L"pat*"}, {L"O'Brien Pat"}},
    {{L"301*"}, {L"Hans Müller"}},
    {{L"4930*"}, {L"Hans Müller"}},
    {{L"+49*"}, {L"Hans Müller"}},
    {{L"234*"}, {}},
    {{L"0123456*"}, {L"O'Brien Pat"}},
    {{L"fam*"}, {L"Family"}},
    {{L"*"}, {L"Hans Müller", L"Anne-Marie Dupont", L"O'Brien Pat", L"Family"}},
    {{L"zzz*"}, {}},
};

template <class Set>
void CheckSearch(const std::wstring& path) {
    TestBook<Set> book;
    ASSERT_EQ(book.Create(path), 0);
    ASSERT_NE(book.AddEntry(L"Hans Müller", L"+49 30 1234567", {L"Müller & Söhne"}), kpbdb::kNoId);
    ASSERT_NE(book.AddEntry(L"Anne-Marie Dupont", L"+33 1 44 55 66", {L"Acme"}), kpbdb::kNoId);
    ASSERT_NE(book.AddEntry(L"O'Brien Pat", L"0123 456"), kpbdb::kNoId);
    // A group without fax or organization, so only its name, an empty token list or a bare * can
    // find it.
    ASSERT_NE(book.AddGroup(L"Family"), kpbdb::kNoId);
    for (const auto& c : kCases) {
        std::wstring label;
        for (const auto& t : c.tokens) label += t + L" ";
        std::set<std::wstring> found;
        for (const auto& item : book.Enumerate(c.tokens)) found.insert(item.name);
        EXPECT_EQ(found, c.expected) << Ansi(label);
    }
}

TEST(KpbdbSearch, WideBookMatchesTokensAtWordStarts) {
    TempDir dir;
    CheckSearch<WideSet>(dir.Path(L"search.kpb2"));
}

TEST(KpbdbSearch, NarrowBookMatchesTheSameWay) {
    TempDir dir;
    CheckSearch<NarrowSet>(dir.Path(L"search.pb"));
}

}  // namespace
