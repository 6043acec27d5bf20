/*
 * Pins down the contract of the wide string class: searches answer an index or -1, substring calls
 * clamp arguments that lie outside the text, and edits change the object in place, with Replace
 * and Remove returning how many changes they made. Within a test, later checks often run on the
 * text that earlier edits left, so the order of the statements matters. Conversions to and from
 * narrow text depend on the ANSI code page of the process.
 */
#include <gtest/gtest.h>

#include "CKString.h"

TEST(CKString, FindGivesMinusOneWhenAbsent) {
    CKString text(L"fax-number");
    EXPECT_EQ(text.Find(L'-'), 3);
    // The only x sits at index 2, so a search that starts at 3 finds nothing.
    EXPECT_EQ(text.Find(L'x', 3), -1);
    EXPECT_EQ(text.Find(L'z'), -1);
    EXPECT_EQ(text.Find(L"number"), 4);
    EXPECT_EQ(text.Find(L"numbers"), -1);
    EXPECT_EQ(text.Find(L'f', 100), -1);
    EXPECT_EQ(CKString().Find(L'a'), -1);
    EXPECT_EQ(text.ReverseFind(L'e'), 8);
    EXPECT_EQ(text.ReverseFind(L'q'), -1);
}

TEST(CKString, BlankIsEmptyOrWhiteSpaceOnly) {
    EXPECT_TRUE(CKString().IsBlank());
    EXPECT_TRUE(CKString(L"").IsBlank());
    EXPECT_TRUE(CKString(L" \t\r\n").IsBlank());
    // The ideographic space U+3000 and the no-break space U+00A0 count as white space too, not
    // just the ASCII kinds.
    EXPECT_TRUE(CKString(L"\x3000\xA0").IsBlank());
    EXPECT_FALSE(CKString(L"  a ").IsBlank());
    EXPECT_TRUE(CKString().IsEmpty());
    EXPECT_FALSE(CKString(L" ").IsEmpty());
}

TEST(CKString, PiecesClampToTheText) {
    CKString text(L"abcdef");
    EXPECT_EQ(text.Left(2), L"ab");
    EXPECT_EQ(text.Left(99), L"abcdef");
    EXPECT_EQ(text.Left(-1), L"");
    EXPECT_EQ(text.Mid(2), L"cdef");
    EXPECT_EQ(text.Mid(2, 3), L"cde");
    EXPECT_EQ(text.Mid(4, 99), L"ef");
    EXPECT_EQ(text.Mid(99), L"");
    // A negative start is raised to 0 and the count stays whole: two characters come back, not the
    // none that a count measured from -3 would leave.
    EXPECT_EQ(text.Mid(-3, 2), L"ab");
    EXPECT_EQ(text.Right(2), L"ef");
    EXPECT_EQ(text.Right(99), L"abcdef");
    // The index equal to the length reads the terminator.
    EXPECT_EQ(text.GetAt(6), L'\0');
}

TEST(CKString, TrimReplaceRemove) {
    CKString text(L"  two  words \t");
    text.Trim();
    EXPECT_EQ(text, L"two  words");
    EXPECT_EQ(text.Replace(L"  ", L" "), 1);
    EXPECT_EQ(text, L"two words");
    EXPECT_EQ(text.Replace(L' ', L'*'), 1);
    EXPECT_EQ(text, L"two*words");

    CKString again(L"aaaa");
    EXPECT_EQ(again.Replace(L"a", L"aa"), 4);  // replacements are not scanned again
    EXPECT_EQ(again, L"aaaaaaaa");
    // An empty search text matches nothing and leaves the text alone.
    EXPECT_EQ(again.Replace(L"", L"x"), 0);

    CKString brackets(L"[Group]");
    EXPECT_EQ(brackets.Remove(L'['), 1);
    EXPECT_EQ(brackets.Remove(L']'), 1);
    EXPECT_EQ(brackets, L"Group");
    CKString left(L"  x  ");
    EXPECT_EQ(CKString(left).TrimLeft(), L"x  ");
    EXPECT_EQ(CKString(left).TrimRight(), L"  x");
}

TEST(CKString, CaseAndComparison) {
    CKString name(L"MÜLLER Straße");
    name.MakeLower();
    EXPECT_EQ(name, L"müller straße");
    EXPECT_EQ(CKString(L"abc").Compare(L"abd"), -1);
    EXPECT_EQ(CKString(L"abc").Compare(L"abc"), 0);
    EXPECT_EQ(CKString(L"b").Compare(L"a"), 1);
    EXPECT_EQ(CKString(L"Müller").CompareNoCase(L"MÜLLER"), 0);
    // Ignoring case, a sorts before b. Comparing plain code units would put B (66) before a (97)
    // and turn the sign round.
    EXPECT_LT(CKString(L"adams").CompareNoCase(L"Baker"), 0);
    EXPECT_GT(CKString(L"baker").CompareNoCase(L"ADAMS"), 0);
    EXPECT_LT(CKString(L"").CompareNoCase(L"a"), 0);
}

TEST(CKString, FormatTakesWideTextsAndNumbers) {
    CKString text;
    text.Format(L"%s has %u entries, %d free", L"Büro", 2500u, -3);
    EXPECT_EQ(text, L"Büro has 2500 entries, -3 free");
    text.Format(L"[%s]", CKString(L"Group").GetString());
    EXPECT_EQ(text, L"[Group]");
    text.Format(L"%03d", 7);
    EXPECT_EQ(text, L"007");
    text.Format(L"%S", "narrow");
    EXPECT_EQ(text, L"narrow");
    // 5000 characters and the two brackets give 5002, so the output must not be cut at a smaller
    // fixed buffer.
    std::wstring longValue(5000, L'x');
    text.Format(L"<%s>", longValue.c_str());
    EXPECT_EQ(text.GetLength(), 5002);
    text.AppendFormat(L"%u", 5u);
    EXPECT_EQ(text.Right(2), L">5");
}

TEST(CKString, AnsiRoundTripUsesTheAnsiCodePage) {
    // The single byte FC for ü below holds only in a code page such as 1252, so the test stops
    // here under another one.
    ASSERT_EQ(GetACP(), 1252u) << "the test prefix runs with the Western code page";
    CKString name(L"Müller");
    std::string ansi = name.GetAsMultiByte();
    EXPECT_EQ(ansi, std::string("M\xFCller"));
    EXPECT_EQ(CKString(ansi.c_str()), name);
    EXPECT_EQ(CKString("").GetLength(), 0);
    EXPECT_EQ(CKString(static_cast<const char*>(nullptr)).GetLength(), 0);
    EXPECT_EQ(name.GetAsUtf8(), std::string("M\xC3\xBCller"));
    EXPECT_EQ(CKString::FromUtf8("M\xC3\xBCller"), name);
    // A character the code page cannot hold becomes its replacement, never a crash.
    EXPECT_EQ(CKString(L"\x05E9").GetAsMultiByte(), std::string("?"));
}

TEST(CKString, ConcatenationAndCopies) {
    CKString a(L"a");
    CKString b = a + L"b" + CKString(L"c");
    b += L'd';
    EXPECT_EQ(b, L"abcd");
    CKString moved = std::move(b);
    EXPECT_EQ(moved, L"abcd");
    EXPECT_EQ(CKString(L"abc", 2), L"ab");
    EXPECT_TRUE(CKString(L"a") < CKString(L"b"));
}
