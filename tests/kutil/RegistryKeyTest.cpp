/*
 * Checks reading and writing of typed registry values, with the caller's default for those that
 * cannot be read. The tests share one key under HKEY_CURRENT_USER, which the fixture deletes
 * before and after each of them, so values left by a broken run cannot reach the next.
 */
#include <gtest/gtest.h>

#include "RegistryKey.h"

namespace {
const wchar_t kTestKey[] = L"Software\\Korvia\\Tests\\RegistryKey";
}

class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override { RegistryKey::DeleteRegistryTree(HKEY_CURRENT_USER, kTestKey); }
    void TearDown() override { RegistryKey::DeleteRegistryTree(HKEY_CURRENT_USER, kTestKey); }
};

TEST_F(RegistryKeyTest, OpeningAnAbsentKeyFails) {
    RegistryKey key;
    EXPECT_FALSE(RegistryKey::OpenRegistryKey(key, HKEY_CURRENT_USER, kTestKey, KEY_READ));
    EXPECT_FALSE(key.IsOpen());
    // Reads on a key that is not open give the defaults.
    EXPECT_TRUE(key.GetBooleanValue(L"Flag", true));
    EXPECT_EQ(key.GetLongValue(L"Number", 42), 42);
    EXPECT_EQ(key.GetStringValue(L"Text", L"fallback"), L"fallback");
}

TEST_F(RegistryKeyTest, ValuesRoundTripAndMissingOnesGiveTheDefault) {
    {
        RegistryKey key;
        ASSERT_TRUE(RegistryKey::CreateRegistryKey(key, HKEY_CURRENT_USER, kTestKey, KEY_ALL_ACCESS));
        // The values stored here differ from the defaults asked for later, so a read that fell
        // back would show: this flag is stored as false and read with true as its default.
        EXPECT_TRUE(key.SetBooleanValue(L"Flag", false));
        EXPECT_TRUE(key.SetLongValue(L"Number", -5));
        EXPECT_TRUE(key.SetStringValue(L"Text", L"C:\\Help\\%s.htm"));
        EXPECT_TRUE(key.SetStringValue(L"TextFlag", L"yes"));
    }
    RegistryKey key;
    ASSERT_TRUE(RegistryKey::OpenRegistryKey(key, HKEY_CURRENT_USER, kTestKey, KEY_READ));
    EXPECT_FALSE(key.GetBooleanValue(L"Flag", true));
    // A boolean can also be read from a text value, here yes.
    EXPECT_TRUE(key.GetBooleanValue(L"TextFlag", false));
    EXPECT_EQ(key.GetLongValue(L"Number", 0), -5);
    EXPECT_EQ(key.GetStringValue(L"Text", L""), L"C:\\Help\\%s.htm");
    EXPECT_EQ(key.GetStringValue(L"Missing", L"default"), L"default");
    EXPECT_EQ(key.GetLongValue(L"Text", 9), 9);  // a value of another type counts as missing
    EXPECT_TRUE(key.GetBooleanValue(L"Missing", true));
}

TEST_F(RegistryKeyTest, ReadOnlyKeyRefusesWrites) {
    // The key has to exist first, or the read-only open below would fail before the refused write
    // could be tried.
    RegistryKey created;
    ASSERT_TRUE(RegistryKey::CreateRegistryKey(created, HKEY_CURRENT_USER, kTestKey, KEY_ALL_ACCESS));
    RegistryKey key;
    ASSERT_TRUE(RegistryKey::OpenRegistryKey(key, HKEY_CURRENT_USER, kTestKey, KEY_READ));
    EXPECT_FALSE(key.SetLongValue(L"Number", 1));
}
