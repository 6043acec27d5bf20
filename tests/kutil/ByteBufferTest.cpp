/*
 * Checks that a byte buffer keeps its own copy of what it is given, grows by appending, even from
 * itself, and reads its bytes as UTF-16 text.
 */
#include <gtest/gtest.h>

#include "ByteBuffer.h"

TEST(ByteBuffer, HoldsAndAppendsBytes) {
    ByteBuffer buffer;
    EXPECT_EQ(buffer.getDword(), 0u);
    EXPECT_EQ(buffer.getLpbyte(), nullptr);
    const BYTE data[] = {1, 2, 3};
    buffer.setWithLpbyte(data, 3);
    EXPECT_EQ(buffer.getDword(), 3u);
    EXPECT_NE(buffer.getLpbyte(), data);  // a copy
    buffer.append(data, 2);
    ASSERT_EQ(buffer.getDword(), 5u);
    EXPECT_EQ(buffer.getLpbyte()[4], 2);
    buffer.append(buffer);
    EXPECT_EQ(buffer.getDword(), 10u);
    buffer.setWithLpbyte(nullptr, 7);
    EXPECT_EQ(buffer.getDword(), 0u);
}

TEST(ByteBuffer, ReadsUtf16TextUpToItsTerminator) {
    const wchar_t filter[] = L"Books\0*.kpb2\0";
    ByteBuffer buffer(reinterpret_cast<const BYTE*>(filter), sizeof(filter));
    EXPECT_EQ(buffer.getAsStringValue(), L"Books");
    // Three bytes hold one whole UTF-16 unit, 0x0041, and half of another; the odd last byte is
    // dropped.
    const BYTE odd[] = {'A', 0, 'B'};
    EXPECT_EQ(ByteBuffer(odd, 3).getAsStringValue(), L"A");
}
