/*
 * Holds a moment as a count of 100-nanosecond ticks in UTC since 1601, the FILETIME scale, with a
 * flag that tells an unset value from tick zero. ParseIso8601 splits a text into calendar fields,
 * a tick remainder and a zone offset, and SetWithIso8601String joins these into one UTC count. On
 * the way out the count becomes a SYSTEMTIME, local or UTC, from which FormatFields expands the %
 * codes.
 */
#include "UtcTime.h"

#include <cwctype>

namespace {

const ULONGLONG kTicksPerSecond = 10000000ULL;
const ULONGLONG kTicksPerMinute = 60 * kTicksPerSecond;

const wchar_t* const kMonths[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                  L"July",    L"August",   L"September", L"October", L"November", L"December"};
const wchar_t* const kDays[] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};

ULONGLONG ToTicks(const FILETIME& time) {
    // The high half is widened before the shift, since shifting a 32-bit value by 32 bits is
    // undefined.
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME ToFileTime(ULONGLONG ticks) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Reads exactly count digits.
bool ReadDigits(const wchar_t*& at, int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
        // The terminator is not a digit, so a short text stops the loop at its end and nothing
        // past it is read. On failure at has not moved.
        if (at[i] < L'0' || at[i] > L'9') return false;
        value = value * 10 + (at[i] - L'0');
    }
    at += count;
    return true;
}

bool IsDigit(wchar_t ch) { return ch >= L'0' && ch <= L'9'; }

// Parses the text into its fields; zoneMinutes is set when the text names its zone.
bool ParseIso8601(const wchar_t* at, SYSTEMTIME& time, ULONGLONG& fraction, bool& hasZone, int& zoneMinutes) {
    time = {};
    fraction = 0;
    hasZone = false;
    zoneMinutes = 0;
    int year, month, day;
    if (!ReadDigits(at, 4, year)) return false;
    // The character after the year settles the form: 2024-03-05 needs its second dash too, while
    // 20240305 must have none.
    bool extended = *at == L'-';
    if (extended) ++at;
    if (!ReadDigits(at, 2, month)) return false;
    if (extended && *at++ != L'-') return false;
    if (!ReadDigits(at, 2, day)) return false;
    // FILETIME starts in 1601, so earlier years have no tick count. The month is tested before
    // DaysInMonth uses it as an index.
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;

    int hour = 0, minute = 0, second = 0;
    if (*at == L'T' || *at == L't' || *at == L' ') {
        ++at;
        if (!ReadDigits(at, 2, hour)) return false;
        bool colon = *at == L':';
        if (colon) ++at;
        // Minutes and seconds may be left out: T14 and T1430 are accepted, while "T14:" is refused
        // for its dangling colon.
        if (IsDigit(*at)) {
            if (!ReadDigits(at, 2, minute)) return false;
            // Seconds have to follow the style of the minutes, 14:30:05 or 143005. In a mix such
            // as 14:3005 the last two digits stay unread and fail the end-of-text test.
            if ((colon && *at == L':') || (!colon && IsDigit(*at))) {
                if (colon) ++at;
                if (!ReadDigits(at, 2, second)) return false;
                if (*at == L'.' || *at == L',') {
                    ++at;
                    if (!IsDigit(*at)) return false;
                    // Each digit is worth a tenth of the one before: .25 gives 2 * 1000000 + 5 *
                    // 100000 = 2500000 ticks. After seven digits scale is 0, so finer ones are
                    // read but add nothing.
                    ULONGLONG scale = kTicksPerSecond;
                    while (IsDigit(*at)) {
                        scale /= 10;
                        fraction += scale * static_cast<ULONGLONG>(*at - L'0');
                        ++at;
                    }
                }
            }
        } else if (colon) {
            return false;
        }
        if (hour == 24 && (minute || second || fraction)) return false;
        if (hour > 24 || minute > 59 || second > 60) return false;
        if (second == 60) second = 59;  // a leap second counts as the second before it
    }

    if (*at == L'Z' || *at == L'z') {
        hasZone = true;
        ++at;
    } else if (*at == L'+' || *at == L'-') {
        int sign = *at++ == L'-' ? -1 : 1;
        int zoneHours, zoneMinutePart = 0;
        if (!ReadDigits(at, 2, zoneHours)) return false;
        if (*at == L':') {
            ++at;
            if (!ReadDigits(at, 2, zoneMinutePart)) return false;
        } else if (IsDigit(*at)) {
            if (!ReadDigits(at, 2, zoneMinutePart)) return false;
        }
        if (zoneHours > 23 || zoneMinutePart > 59) return false;
        hasZone = true;
        // The sign covers hours and minutes together: -05:30 becomes -330, not -270.
        zoneMinutes = sign * (zoneHours * 60 + zoneMinutePart);
    }
    if (*at != L'\0') return false;

    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    // SYSTEMTIME has no hour 24, so the fields hold the start of the day and the remainder carries
    // a whole day of 864000000000 ticks, which leads into the next date once added.
    time.wHour = static_cast<WORD>(hour == 24 ? 0 : hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    if (hour == 24) fraction = 24 * 60 * kTicksPerMinute;  // the end of that day
    return true;
}

void AppendNumber(CKString& out, int value, int width, bool dropZeros) {
    wchar_t buffer[16];
    if (dropZeros)
        _snwprintf(buffer, 16, L"%d", value);
    else
        _snwprintf(buffer, 16, L"%0*d", width, value);
    // _snwprintf writes no terminator when the text fills the buffer.
    buffer[15] = L'\0';
    out += buffer;
}

int DayOfYear(const SYSTEMTIME& time) {
    // 1 March of a leap year gives 1 + 31 + 29 = 61.
    int day = time.wDay;
    for (int month = 1; month < time.wMonth; ++month) day += DaysInMonth(time.wYear, month);
    return day;
}

CKString FormatFields(const SYSTEMTIME& time, int offsetMinutes, const CKString& format) {
    CKString out;
    const wchar_t* at = format.GetString();
    while (*at) {
        if (*at != L'%') {
            out += *at++;
            continue;
        }
        ++at;
        // A # drops the leading zeros: the fifth of a month is 05 under %d and 5 under %#d.
        bool dropZeros = *at == L'#';
        if (dropZeros) ++at;
        wchar_t code = *at;
        // A lone percent sign at the end is dropped; stepping on would pass the terminator.
        if (code == L'\0') break;
        ++at;
        int hour12 = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
        switch (code) {
            case L'Y': AppendNumber(out, time.wYear, 4, dropZeros); break;
            case L'y': AppendNumber(out, time.wYear % 100, 2, dropZeros); break;
            case L'm': AppendNumber(out, time.wMonth, 2, dropZeros); break;
            case L'd': AppendNumber(out, time.wDay, 2, dropZeros); break;
            case L'H': AppendNumber(out, time.wHour, 2, dropZeros); break;
            case L'I': AppendNumber(out, hour12, 2, dropZeros); break;
            case L'M': AppendNumber(out, time.wMinute, 2, dropZeros); break;
            case L'S': AppendNumber(out, time.wSecond, 2, dropZeros); break;
            case L'j': AppendNumber(out, DayOfYear(time), 3, dropZeros); break;
            case L'p': out += time.wHour < 12 ? L"AM" : L"PM"; break;
            case L'B': out += kMonths[time.wMonth - 1]; break;
            case L'b': out += CKString(kMonths[time.wMonth - 1]).Left(3); break;
            case L'A': out += kDays[time.wDayOfWeek % 7]; break;
            case L'a': out += CKString(kDays[time.wDayOfWeek % 7]).Left(3); break;
            case L'z': {
                // The split is done on the absolute value and the sign written once, so -330 gives
                // -0530.
                int minutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
                out += offsetMinutes < 0 ? L'-' : L'+';
                AppendNumber(out, minutes / 60, 2, false);
                AppendNumber(out, minutes % 60, 2, false);
                break;
            }
            case L'%': out += L'%'; break;
            default:  // an unknown code stays as written
                out += L'%';
                out += code;
                break;
        }
    }
    return out;
}

}  // namespace

UtcTime::UtcTime() : m_ticks(0), m_set(false) {}
UtcTime::UtcTime(const UtcTime& other) = default;
UtcTime& UtcTime::operator=(const UtcTime& other) = default;
UtcTime::~UtcTime() = default;

UtcTime UtcTime::Now() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return FromFileTime(now);
}

UtcTime UtcTime::FromFileTime(const FILETIME& utc) {
    UtcTime time;
    time.m_ticks = ToTicks(utc);
    time.m_set = true;
    return time;
}

bool UtcTime::SetWithIso8601String(const CKString& text, bool assumeUtc) {
    // Cleared first, so a refused text leaves the object unset and not at its former time.
    m_ticks = 0;
    m_set = false;
    CKString trimmed = text;
    trimmed.Trim();
    SYSTEMTIME fields;
    ULONGLONG fraction;
    bool hasZone;
    int zoneMinutes;
    if (!ParseIso8601(trimmed.GetString(), fields, fraction, hasZone, zoneMinutes)) return false;
    // A text that names no zone is taken as local time unless the caller asks for UTC. The
    // fraction waits outside the fields and is added in ticks below.
    if (!hasZone && !assumeUtc) {
        SYSTEMTIME utc;
        if (!TzSpecificLocalTimeToSystemTime(nullptr, &fields, &utc)) return false;
        fields = utc;
    }
    FILETIME fileTime;
    if (!SystemTimeToFileTime(&fields, &fileTime)) return false;
    // A zone ahead of UTC has a positive offset, so it is subtracted: 14:30+02:00 becomes 12:30
    // UTC. The result is signed because 1601-01-01T00:00+01:00 falls below zero, which is refused.
    LONGLONG ticks = static_cast<LONGLONG>(ToTicks(fileTime) + fraction) -
                     static_cast<LONGLONG>(zoneMinutes) * static_cast<LONGLONG>(kTicksPerMinute);
    if (ticks < 0) return false;
    m_ticks = static_cast<ULONGLONG>(ticks);
    m_set = true;
    return true;
}

CKString UtcTime::FormatTimeInCurrentTimeZone(const CKString& format) const {
    if (!m_set) return CKString();
    FILETIME fileTime = ToFileTime(m_ticks);
    SYSTEMTIME utc, local;
    if (!FileTimeToSystemTime(&fileTime, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return CKString();
    SYSTEMTIME localSecond = local;  // whole seconds on both sides give a whole-minute offset
    localSecond.wMilliseconds = 0;
    FILETIME localFileTime;
    // The local fields are read as though they were UTC, so the difference is the zone's offset at
    // that moment, daylight saving included: local 14:00 against 12:00 UTC gives 120 minutes.
    SystemTimeToFileTime(&localSecond, &localFileTime);
    LONGLONG offsetTicks = static_cast<LONGLONG>(ToTicks(localFileTime)) - static_cast<LONGLONG>(m_ticks - m_ticks % kTicksPerSecond);
    int offsetMinutes = static_cast<int>(offsetTicks / static_cast<LONGLONG>(kTicksPerMinute));
    return FormatFields(local, offsetMinutes, format);
}

CKString UtcTime::FormatTimeUtc(const CKString& format) const {
    if (!m_set) return CKString();
    FILETIME fileTime = ToFileTime(m_ticks);
    SYSTEMTIME utc;
    if (!FileTimeToSystemTime(&fileTime, &utc)) return CKString();
    return FormatFields(utc, 0, format);
}

// The fraction is cut off, so reading this text back gives only the whole second.
CKString UtcTime::ToIso8601String() const { return FormatTimeUtc(L"%Y-%m-%dT%H:%M:%SZ"); }

bool UtcTime::IsSet() const { return m_set; }
FILETIME UtcTime::GetFileTime() const { return ToFileTime(m_ticks); }
// Unset objects hold tick 0, so two of them are equal, while an unset one differs from a time set
// to tick 0.
bool UtcTime::operator==(const UtcTime& other) const { return m_set == other.m_set && m_ticks == other.m_ticks; }
