/*
 * Stores integer settings for a named printer under HKEY_LOCAL_MACHINE and reads them back through
 * a second manager, which shows that they live in the registry and not in the object. The keys of
 * both printers are deleted first, since values left by an earlier run would break the checks for
 * absent ones.
 */
#include <gtest/gtest.h>

#include "DeviceSettingsManager.h"
#include "RegistryKey.h"

TEST(DeviceSettingsManager, IntegerSettingsPerPrinter) {
    const CKString printer = L"\\\\server\\Office Fax";
    const CKString other = L"Office Fax";
    RegistryKey::DeleteRegistryTree(HKEY_LOCAL_MACHINE, AttributeBytesIndexedList::SettingsKeyPath(printer));
    RegistryKey::DeleteRegistryTree(HKEY_LOCAL_MACHINE, AttributeBytesIndexedList::SettingsKeyPath(other));
    // A backslash separates registry keys, so each one in the printer's name becomes a comma and
    // the name stays a single key.
    EXPECT_EQ(AttributeBytesIndexedList::SettingsKeyPath(printer),
              L"Software\\Korvia\\DeviceSettings\\,,server,Office Fax");

    DeviceSettingsManager settings(printer);
    AttributeBytesFeatureId cloud(1049);
    // Starts as true so that the check below proves the call cleared it.
    bool found = true;
    EXPECT_EQ(settings.GetAttributeBytesIndexedListRef().GetIntegerValue(cloud, &found), 0);
    EXPECT_FALSE(found);

    ASSERT_TRUE(settings.GetAttributeBytesIndexedListRef().SetIntegerValue(cloud, 3));
    ASSERT_TRUE(settings.GetAttributeBytesIndexedListRef().SetIntegerValue(AttributeBytesFeatureId(7), 0));
    DeviceSettingsManager again(printer);
    EXPECT_EQ(again.GetAttributeBytesIndexedListRef().GetIntegerValue(cloud, &found), 3);
    EXPECT_TRUE(found);
    EXPECT_EQ(again.GetAttributeBytesIndexedListRef().GetIntegerValue(AttributeBytesFeatureId(7), &found), 0);
    EXPECT_TRUE(found);  // a stored 0 is a value
    EXPECT_EQ(again.GetAttributeBytesIndexedListRef().GetIntegerValue(cloud, nullptr), 3);
    // Another printer has its own settings.
    EXPECT_EQ(DeviceSettingsManager(other).GetAttributeBytesIndexedListRef().GetIntegerValue(cloud, &found), 0);
    EXPECT_FALSE(found);
    RegistryKey::DeleteRegistryTree(HKEY_LOCAL_MACHINE, AttributeBytesIndexedList::SettingsKeyPath(printer));
}
