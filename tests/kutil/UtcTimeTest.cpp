/*
 * Checks parsing of ISO 8601 texts into a UTC time, formatting in the current time zone, and
 * comparison. Accepted texts are written back in the form ending in Z, so offsets, fractions and
 * short forms can be compared as one normal form. The expected local times hold only when the
 * process runs in UTC.
 */
#include <gtest/gtest.h>

#include "UtcTime.h"

namespace {

struct ParseCase {
    const wchar_t* text;
    const wchar_t* utc;  // nullptr: refused
};

// An offset is taken off to reach UTC: 18:05:09 at +02:00 is 16:05:09, and 01:05:09 at +09 falls
// back to the day before. 24:00:00 is the midnight that ends the day, so it moves on to 8 March.
// 2016 is a leap year and 2015 is not, which decides the two rows with 29 February.
const ParseCase kParseCases[] = {
    {L"2015-03-07T16:05:09Z", L"2015-03-07T16:05:09Z"},
    {L"2015-03-07T16:05:09.250Z", L"2015-03-07T16:05:09Z"},
    {L"2015-03-07T18:05:09+02:00", L"2015-03-07T16:05:09Z"},
    {L"2015-03-07T11:05:09-0500", L"2015-03-07T16:05:09Z"},
    {L"2015-03-08T01:05:09+09", L"2015-03-07T16:05:09Z"},
    {L"20150307T160509Z", L"2015-03-07T16:05:09Z"},
    {L"2015-03-07 16:05:09", L"2015-03-07T16:05:09Z"},  // no zone: UTC when asked so
    {L"2015-03-07T16:05Z", L"2015-03-07T16:05:00Z"},
    {L"2015-03-07", L"2015-03-07T00:00:00Z"},
    {L"2016-02-29T00:00:00Z", L"2016-02-29T00:00:00Z"},
    {L"2015-03-07T24:00:00Z", L"2015-03-08T00:00:00Z"},
    {L"  2015-03-07T16:05:09Z  ", L"2015-03-07T16:05:09Z"},
    {L"2015-02-29T00:00:00Z", nullptr},
    {L"2015-13-01", nullptr},
    {L"2015-03-07T25:00:00Z", nullptr},
    {L"2015-03-07T16:60:00Z", nullptr},
    {L"2015-03-07T16:05:09+2", nullptr},
    {L"2015-03-07T16:05:09Zjunk", nullptr},
    {L"15-03-07", nullptr},
    {L"", nullptr},
    {L"yesterday", nullptr},
};

}  // namespace

TEST(UtcTime, ParsesIso8601Forms) {
    for (const ParseCase& c : kParseCases) {
        UtcTime time;
        bool ok = time.SetWithIso8601String(c.text, true);
        if (c.utc) {
            EXPECT_TRUE(ok) << c.text;
            EXPECT_EQ(time.ToIso8601String(), c.utc) << c.text;
        } else {
            EXPECT_FALSE(ok) << c.text;
            // A refused text must leave the time unset, and an unset time formats as empty text.
            EXPECT_FALSE(time.IsSet()) << c.text;
            EXPECT_EQ(time.FormatTimeInCurrentTimeZone(L"%Y"), L"") << c.text;
        }
    }
}

TEST(UtcTime, FriendlyFormatDropsLeadingZeros) {
    // The tests run with the time zone of UTC, so local time is UTC time.
    UtcTime time;
    ASSERT_TRUE(time.SetWithIso8601String(L"2015-03-07T16:05:09Z", true));
    EXPECT_EQ(time.FormatTimeInCurrentTimeZone(L"%#Y-%#m-%#d %#I:%M:%S %p"), L"2015-3-7 4:05:09 PM");
    // %j is the day of the year, 31 + 28 + 7 = 66, padded to three digits.
    EXPECT_EQ(time.FormatTimeInCurrentTimeZone(L"%Y-%m-%d %H:%M %I %y %j %%"), L"2015-03-07 16:05 04 15 066 %");
    EXPECT_EQ(time.FormatTimeInCurrentTimeZone(L"%a %A %b %B %z"), L"Sat Saturday Mar March +0000");
    ASSERT_TRUE(time.SetWithIso8601String(L"2015-11-21T00:00:00Z", true));
    // On the 12-hour clock hour 0 is written as 12 AM, and hour 12 below as 12 PM.
    EXPECT_EQ(time.FormatTimeInCurrentTimeZone(L"%#I %p, %#d.%#m."), L"12 AM, 21.11.");
    ASSERT_TRUE(time.SetWithIso8601String(L"2015-11-21T12:30:00Z", true));
    EXPECT_EQ(time.FormatTimeInCurrentTimeZone(L"%#I:%M %p"), L"12:30 PM");
}

TEST(UtcTime, TextWithoutZoneIsLocalUnlessUtcIsAssumed) {
    UtcTime local, utc;
    ASSERT_TRUE(local.SetWithIso8601String(L"2015-03-07T16:05:09", false));
    ASSERT_TRUE(utc.SetWithIso8601String(L"2015-03-07T16:05:09Z", true));
    EXPECT_EQ(local.FormatTimeInCurrentTimeZone(L"%H:%M:%S"), L"16:05:09");
    EXPECT_TRUE(local == utc);  // in UTC the two agree
    UtcTime copy = utc;
    EXPECT_TRUE(copy == utc);
    // A time that was never set does not equal one that was.
    EXPECT_FALSE(UtcTime() == utc);
}
