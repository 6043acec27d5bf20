// The communications library's value classes: their layouts (fields in declaration order, as
// both sides of the library boundary read them), deep and independent copies, the accessors and
// the friendly time format.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "KCloudAPIJob.h"
#include "KCloudAPIJobPart.h"
#include "KCloudAPIMessage.h"
#include "KCloudAPIMimeType.h"
#include "KCloudAPIResponse.h"
#include "KCloudPrintAPI.h"
#include "KCloudUserToken.h"
#include "NetworkInterfaces.h"
#include "PrintingDevice.h"
#include "UIParam.h"
#include "UIParamGroup.h"
#include "USBDiscovery.h"
#include "USBStatus.h"
#include "USBUtilities.h"

namespace {

// Mirrors of the layouts, field by field in declaration order.
struct MessageLayout {
    // Three fields of one type: swapping two would not change the size, so only the setter checks
    // in FieldsLieInDeclarationOrder would notice.
    CKString alertMessage, alertTitle, errorCode;
};
// The bools sit between strings and a LONG, so their number and place decide the padding; see the
// offset check on order below.
struct UIParamLayout {
    CKString id, label, value;
    bool visible, editable, required;
    LONG order;
    CKString defaultValue, choices;
};
struct UIParamGroupLayout {
    CKString name;
    std::vector<UIParam> params;
};
// Nested members use the real classes, not their mirrors, so that changes made through a view run
// the real constructors, copies and destructors.
struct ResponseLayout {
    KCloudAPIMessage message;
    CKString text;
    bool flag1, flag2;
    CKString text1, text2, text3;
    std::vector<UIParamGroup> groups;
};
struct JobLayout {
    CKString pin, client, id, name, fileName;
    UtcTime submitted;
};
struct MimeTypeLayout {
    CKString extension, id, value;
    bool supported;
};
// The lone bool is followed by padding up to the next string, and the MIME type is embedded whole
// rather than pointed to.
struct JobPartLayout {
    CKString blobId, fileName;
    bool advertisement;
    CKString partId, partNumber, originalSize;
    KCloudAPIMimeType mimeType;
};
struct UserTokenLayout {
    CKString primary, secondary;
    UtcTime created, expires;
    CKString token;
};
// The texts are addressed by index only. Indexes 1 and 5 are the ones that decide equality, as the
// device test shows.
struct PrintingDeviceLayout {
    CKString texts[17];
    bool flags[2];
    LONG numbers[2];
};
// The pointer stands for the virtual table pointer that comes before the data; the eight words are
// the whole copied state.
struct USBUtilitiesLayout {
    void* table;
    ULONGLONG words[8];
};
// Mirrors the client with its token, response and job embedded by value, so a view can reach into
// them directly.
struct CloudPrintApiLayout {
    KCloudUserToken token;
    KCloudAPIResponse response;
    KCloudAPIJob job;
    std::vector<KCloudAPIJobPart> parts;
    std::vector<KCloudAPIMimeType> types;
    int32_t state;
    bool flags[4];
    CKString texts[5];
    int32_t value;
    uint32_t httpStatus;
};

// Equal sizes catch an added, dropped or resized field, but not two swapped fields of the same
// type. The tests below cover order by setting a field one way and reading it the other.
static_assert(sizeof(MessageLayout) == sizeof(KCloudAPIMessage));
static_assert(sizeof(UIParamLayout) == sizeof(UIParam));
// Three one-byte bools and one byte of padding put order four bytes after the third string.
static_assert(offsetof(UIParamLayout, order) == 3 * sizeof(CKString) + 4);
static_assert(sizeof(UIParamGroupLayout) == sizeof(UIParamGroup));
static_assert(sizeof(ResponseLayout) == sizeof(KCloudAPIResponse));
static_assert(sizeof(JobLayout) == sizeof(KCloudAPIJob));
static_assert(sizeof(MimeTypeLayout) == sizeof(KCloudAPIMimeType));
static_assert(sizeof(JobPartLayout) == sizeof(KCloudAPIJobPart));
static_assert(sizeof(UserTokenLayout) == sizeof(KCloudUserToken));
static_assert(sizeof(PrintingDeviceLayout) == sizeof(PrintingDevice));
static_assert(sizeof(USBUtilitiesLayout) == sizeof(USBUtilities));
// The derived class adds no data, which lets the tests view both through USBUtilitiesLayout.
static_assert(sizeof(USBDiscovery) == sizeof(USBUtilities));
static_assert(sizeof(CloudPrintApiLayout) == sizeof(KCloudPrintAPI));
// The object is a single pointer wide, which is why the last test can read it as one.
static_assert(sizeof(NetworkInterfaces) == sizeof(void*));
// The mirror holds the state as int32_t, so the enum has to stay four bytes wide.
static_assert(sizeof(KCloudPrintAPI::E_STATE) == 4);

// Returns a reference to the object's own storage, not a copy, so writes through it change the
// object and bypass its setters. The template checks nothing itself: use it only for pairs whose
// sizes are asserted above.
template <typename Layout, typename T>
Layout& View(T& object) {
    return *reinterpret_cast<Layout*>(&object);
}

// The moment that shows as 16:05:09 local time on 7 March 2015, as ISO 8601 in UTC.
CKString LocalAfternoonAsUtc() {
    // The fields run year, month, weekday, day, so this is March, weekday left at 0, day 7. A null
    // zone means the machine's current one: two hours ahead of UTC, the result is
    // 2015-03-07T14:05:09Z.
    SYSTEMTIME local{2015, 3, 0, 7, 16, 5, 9, 0}, utc{};
    TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc);
    CKString text;
    text.Format(L"%04u-%02u-%02uT%02u:%02u:%02uZ", utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute,
                utc.wSecond);
    return text;
}

// Values go in through the setters and are read back through the mirrors. Within an object each
// field gets its own value, so a swapped pair shows up as a mismatch.
TEST(ValueClasses, FieldsLieInDeclarationOrder) {
    KCloudAPIMessage message;
    CKString a = L"message", b = L"title", c = L"code";
    message.SetAlertMessage(a);
    message.SetAlertTitle(b);
    message.SetErrorCode(c);
    EXPECT_EQ(View<MessageLayout>(message).alertMessage, L"message");
    EXPECT_EQ(View<MessageLayout>(message).alertTitle, L"title");
    EXPECT_EQ(View<MessageLayout>(message).errorCode, L"code");

    KCloudAPIJob job;
    CKString pin = L"4711", client = L"kspool.exe", id = L"j-1", name = L"Report", file = L"report.ps";
    job.SetConfirmationPin(pin);
    job.SetJobClient(client);
    job.SetJobId(id);
    job.SetJobName(name);
    job.SetFileName(file);
    // A reference into job itself, so it sees whatever the setters have stored.
    JobLayout& jobView = View<JobLayout>(job);
    EXPECT_EQ(jobView.pin, L"4711");
    EXPECT_EQ(jobView.client, L"kspool.exe");
    EXPECT_EQ(jobView.id, L"j-1");
    EXPECT_EQ(jobView.name, L"Report");
    EXPECT_EQ(jobView.fileName, L"report.ps");

    KCloudAPIJobPart part;
    CKString blob = L"blob", partFile = L"p.ps", partId = L"p1", number = L"1", size = L"42", ext = L"ps";
    part.SetConversionBlobId(blob);
    part.SetFileName(partFile);
    part.SetIsAdvertisement(true);
    part.SetJobPartId(partId);
    part.SetJobPartNumber(number);
    part.SetOriginalFileSize(size);
    part.SetMimeFileExtension(ext);
    JobPartLayout& partView = View<JobPartLayout>(part);
    EXPECT_EQ(partView.blobId, L"blob");
    EXPECT_EQ(partView.fileName, L"p.ps");
    EXPECT_TRUE(partView.advertisement);
    EXPECT_EQ(partView.partId, L"p1");
    EXPECT_EQ(partView.partNumber, L"1");
    EXPECT_EQ(partView.originalSize, L"42");
    // The part's setter passes the extension on to the embedded MIME type, which is read here
    // through its own getter.
    EXPECT_EQ(partView.mimeType.GetFileExtension(), L"ps");

    KCloudUserToken token;
    CKString primary = L"https://a", secondary = L"https://b", secret = L"t0k3n";
    token.SetPrimaryURL(primary);
    token.SetSecondaryURL(secondary);
    token.SetUserToken(secret);
    EXPECT_EQ(View<UserTokenLayout>(token).primary, L"https://a");
    EXPECT_EQ(View<UserTokenLayout>(token).secondary, L"https://b");
    EXPECT_EQ(View<UserTokenLayout>(token).token, L"t0k3n");

    KCloudAPIMimeType type;
    CKString zip = L"zip", typeId = L"z", value = L"application/zip";
    type.SetFileExtension(zip);
    type.SetMimeTypeId(typeId);
    type.SetMimeTypeValue(value);
    type.SetSupportedType(true);
    EXPECT_EQ(View<MimeTypeLayout>(type).extension, L"zip");
    EXPECT_EQ(View<MimeTypeLayout>(type).id, L"z");
    EXPECT_EQ(View<MimeTypeLayout>(type).value, L"application/zip");
    EXPECT_TRUE(View<MimeTypeLayout>(type).supported);

    CKString printer = L"Cloud Printer";
    KCloudPrintAPI api(printer, 7);
    // The second constructor argument lands in value and the printer's name in the first text,
    // while the state starts as STATE_NEW.
    EXPECT_EQ(View<CloudPrintApiLayout>(api).value, 7);
    EXPECT_EQ(View<CloudPrintApiLayout>(api).texts[0], L"Cloud Printer");
    EXPECT_EQ(View<CloudPrintApiLayout>(api).state, KCloudPrintAPI::STATE_NEW);
    // Tested the other way round: written through the mirror, read through the getter.
    View<CloudPrintApiLayout>(api).httpStatus = 418;
    EXPECT_EQ(api.GetHttpStatus(), 418u);
}

// Fills a response two vectors deep, copies it by constructor and by assignment, then changes the
// original to prove that nothing is shared.
TEST(ValueClasses, CopiesAreDeepAndIndependent) {
    KCloudAPIResponse response;
    CKString title = L"Title", message = L"Message", code = L"E1";
    response.SetAlertTitle(title);
    response.SetAlertMessage(message);
    response.SetErrorCode(code);
    // The view aliases response, so later changes through it are changes to the original.
    ResponseLayout& view = View<ResponseLayout>(response);
    view.text = L"reason";
    view.flag1 = true;
    view.text3 = L"third";
    UIParamGroup group;
    View<UIParamGroupLayout>(group).name = L"Finishing";
    UIParam param;
    View<UIParamLayout>(param).id = L"staple";
    View<UIParamLayout>(param).required = true;
    View<UIParamLayout>(param).order = 3;
    View<UIParamLayout>(param).choices = L"none,left";
    // push_back stores a copy, so the parameter has to be complete before it goes into the group,
    // and the group before it goes into the response.
    View<UIParamGroupLayout>(group).params.push_back(param);
    view.groups.push_back(group);

    KCloudAPIResponse copy(response);
    // Assignment goes to an existing object and so runs other code than the copy constructor; the
    // loop below holds both to the same results.
    KCloudAPIResponse assigned;
    assigned = response;
    for (KCloudAPIResponse* other : {&copy, &assigned}) {
        ResponseLayout& otherView = View<ResponseLayout>(*other);
        EXPECT_EQ(other->GetAlertTitle(), L"Title");
        EXPECT_EQ(other->GetAlertMessage(), L"Message");
        EXPECT_EQ(otherView.text, L"reason");
        EXPECT_TRUE(otherView.flag1);
        EXPECT_EQ(otherView.text3, L"third");
        // Fatal on purpose: the next line indexes element 0, which must exist.
        ASSERT_EQ(otherView.groups.size(), 1u);
        UIParamGroupLayout& groupView = View<UIParamGroupLayout>(otherView.groups[0]);
        EXPECT_EQ(groupView.name, L"Finishing");
        ASSERT_EQ(groupView.params.size(), 1u);
        EXPECT_EQ(View<UIParamLayout>(groupView.params[0]).choices, L"none,left");
        EXPECT_EQ(View<UIParamLayout>(groupView.params[0]).order, 3);
        EXPECT_TRUE(View<UIParamLayout>(groupView.params[0]).required);
    }

    // Changing the original leaves the copies as they were, down to the nested vectors.
    CKString changed = L"Changed";
    response.SetAlertTitle(changed);
    // The nested text is changed before the vector is cleared. If the copy shared the inner
    // elements, it would now show "all" instead of "none,left".
    View<UIParamLayout>(View<UIParamGroupLayout>(view.groups[0]).params[0]).choices = L"all";
    view.groups.clear();
    EXPECT_EQ(copy.GetAlertTitle(), L"Title");
    EXPECT_EQ(assigned.GetAlertTitle(), L"Title");
    ASSERT_EQ(View<ResponseLayout>(copy).groups.size(), 1u);
    EXPECT_EQ(
        View<UIParamLayout>(View<UIParamGroupLayout>(View<ResponseLayout>(copy).groups[0]).params[0]).choices,
        L"none,left");

    KCloudUserToken token;
    CKString secret = L"abc", created = L"2015-03-07T16:05:09Z";
    token.SetUserToken(secret);
    token.SetCreationTime(created);
    KCloudUserToken tokenCopy = token;
    CKString other = L"xyz";
    token.SetUserToken(other);
    EXPECT_EQ(tokenCopy.GetUserTokenData(), L"abc");
    // Only the token text was replaced after copying, so the creation times must still be equal.
    EXPECT_TRUE(tokenCopy.GetCreationTime() == token.GetCreationTime());

    // Self-assignment keeps the values.
    KCloudAPIJob job;
    CKString name = L"Self";
    job.SetJobName(name);
    // The reference puts the same object on both sides of the assignment. An assignment that
    // released its old text before reading the source would lose the name here.
    KCloudAPIJob& same = job;
    job = same;
    EXPECT_EQ(job.GetJobName(), L"Self");
}

// Covers each kind of member: embedded objects, vectors, the state, arrays and plain numbers.
TEST(ValueClasses, TheCloudClientCopiesItsWholeState) {
    CKString printer = L"P";
    KCloudPrintAPI client(printer, 2);
    CloudPrintApiLayout& view = View<CloudPrintApiLayout>(client);
    CKString name = L"Quarterly report";
    view.job.SetJobName(name);
    // The elements are default constructed; only their count matters here.
    view.parts.resize(2);
    view.types.resize(1);
    view.state = KCloudPrintAPI::STATE_JOB_SENT;
    // The last flag, and below it the last text, are the ones set, so a copy that stops short of
    // the end of either array is noticed.
    view.flags[3] = true;
    view.texts[4] = L"fifth";
    view.httpStatus = 401;
    KCloudPrintAPI copy(client);
    CloudPrintApiLayout& copyView = View<CloudPrintApiLayout>(copy);
    EXPECT_EQ(copy.GetJobName(), L"Quarterly report");
    EXPECT_EQ(copyView.parts.size(), 2u);
    EXPECT_EQ(copyView.types.size(), 1u);
    EXPECT_EQ(copyView.state, KCloudPrintAPI::STATE_JOB_SENT);
    EXPECT_TRUE(copyView.flags[3]);
    EXPECT_EQ(copyView.texts[4], L"fifth");
    EXPECT_EQ(copyView.value, 2);
    EXPECT_EQ(copy.GetHttpStatus(), 401u);
    // Emptying the original's vector must leave the copy with its two parts.
    view.parts.clear();
    EXPECT_EQ(copyView.parts.size(), 2u);
}

TEST(ValueClasses, PersistedDataNameIsFixed) {
    // Compares the characters, not the pointers. The name is spelled out here so that changing it
    // in the library fails the test.
    EXPECT_STREQ(KCloudPrintAPI::GetPersistedDataName(), L"CloudUserTokenData");
}

// Month, day and hour lose their leading zeros while minutes and seconds keep two digits. The
// input is derived from a local time, so the literal "4:05:09 PM" holds in any time zone.
TEST(ValueClasses, FriendlyTimesShowTheLocalTimeWithoutLeadingZeros) {
    CKString afternoon = LocalAfternoonAsUtc();
    KCloudAPIJob job;
    job.SetSubmissionDate(afternoon);
    EXPECT_EQ(job.GetFriendlySubmissionDate(), L"2015-3-7 4:05:09 PM");
    KCloudUserToken token;
    token.SetCreationTime(afternoon);
    token.SetExpirationTime(afternoon);
    EXPECT_EQ(token.GetFriendlyCreationTime(), L"2015-3-7 4:05:09 PM");
    EXPECT_EQ(token.GetFriendlyExpirationTime(), L"2015-3-7 4:05:09 PM");

    // Morning hours, two-digit fields and a text with its own offset.
    struct TimeCase {
        const wchar_t* iso;
        SYSTEMTIME utc;
    };
    // Each text is paired with the same moment in UTC. With an offset, 18:05:09+02:00 is 16:05:09
    // UTC; the last row is the compact form without separators.
    const TimeCase cases[] = {
        {L"2009-11-23T01:02:03Z", {2009, 11, 0, 23, 1, 2, 3, 0}},
        {L"2020-12-31T23:59:59Z", {2020, 12, 0, 31, 23, 59, 59, 0}},
        {L"2015-03-07T18:05:09+02:00", {2015, 3, 0, 7, 16, 5, 9, 0}},
        {L"20150307T160509Z", {2015, 3, 0, 7, 16, 5, 9, 0}},
    };
    for (const TimeCase& c : cases) {
        SYSTEMTIME local{};
        // Windows does the zone conversion for the expected value, so the class is not checked
        // against itself. The date may move too: one hour ahead of UTC, the second case becomes
        // 2021-1-1 12:59:59 AM.
        SystemTimeToTzSpecificLocalTime(nullptr, &c.utc, &local);
        // Hours 0 and 12 both show as 12; otherwise the remainder is used, so 13 gives 1 and 23
        // gives 11.
        int hour12 = local.wHour % 12 == 0 ? 12 : local.wHour % 12;
        CKString expected;
        expected.Format(L"%u-%u-%u %d:%02u:%02u %s", local.wYear, local.wMonth, local.wDay, hour12,
                        local.wMinute, local.wSecond, local.wHour < 12 ? L"AM" : L"PM");
        CKString iso = c.iso;
        KCloudAPIJob timed;
        timed.SetSubmissionDate(iso);
        EXPECT_EQ(timed.GetFriendlySubmissionDate(), expected) << c.iso;
    }

    // A text that is no time leaves the time unset: nothing to show.
    CKString garbage = L"yesterday";
    KCloudAPIJob unset;
    unset.SetSubmissionDate(garbage);
    // Bad input is not reported by an error here: the time reads as unset and its friendly form is
    // an empty text.
    EXPECT_FALSE(unset.GetSubmissionDate().IsSet());
    EXPECT_EQ(unset.GetFriendlySubmissionDate(), L"");
}

TEST(ValueClasses, AlertsNeedBothTitleAndMessage) {
    struct AlertCase {
        const wchar_t* title;
        const wchar_t* message;
        bool have;
    };
    // All four combinations of empty and filled; only the last counts as an alert.
    const AlertCase cases[] = {{L"", L"", false}, {L"T", L"", false}, {L"", L"M", false}, {L"T", L"M", true}};
    for (const AlertCase& c : cases) {
        KCloudAPIResponse response;
        CKString title = c.title, message = c.message;
        response.SetAlertTitle(title);
        response.SetAlertMessage(message);
        EXPECT_EQ(response.HaveAlertMessage(), c.have) << c.title << "/" << c.message;
        // Called even where there was no alert, and afterwards the title must read as empty in
        // each case.
        response.InvalidateAlertMessage();
        EXPECT_FALSE(response.HaveAlertMessage());
        EXPECT_EQ(response.GetAlertTitle(), L"");
    }
}

// Outer white space is trimmed, line breaks become a single \n, other control characters except
// tabs are dropped, and long texts are cut.
TEST(ValueClasses, FormattedAlertMessagesAreSafeToShow) {
    struct FormatCase {
        std::wstring raw;
        std::wstring shown;
    };
    const FormatCase cases[] = {
        {L"  Paper jam in tray 2. \r\n", L"Paper jam in tray 2."},
        {L"Line one\r\nLine two\rLine three", L"Line one\nLine two\nLine three"},
        {L"Bell\a and escape\x1b[31m gone\x85", L"Bell and escape[31m gone"},
        {L"Tabs\tstay", L"Tabs\tstay"},
        {L"Open invoice \u202Efdp.exe", L"Open invoice fdp.exe"},
        {L"\u2066isolated\u2069 \u202Aembedded\u202C \u202Dforced\u202B \u2067\u2068x", L"isolated embedded forced x"},
        {L"\u05e9\u05dc\u05d5\u05dd stays \u200f marked", L"\u05e9\u05dc\u05d5\u05dd stays \u200f marked"},
        {std::wstring(3000, L'x'), std::wstring(2048, L'x')},
    };
    for (const FormatCase& c : cases) {
        KCloudAPIMessage message;
        CKString raw = c.raw;
        message.SetAlertMessage(raw);
        EXPECT_EQ(message.GetFormattedAlertMessage().Std(), c.shown);
    }
}

// Equality rests on the id and the service address, the second and third constructor arguments.
// The display name plays no part, so a renamed printer still counts as the same one.
TEST(ValueClasses, PrintingDevicesAreTheSameByIdAndService) {
    PrintingDevice a(L"Office", L"printer-1", L"https://print.example/api");
    PrintingDevice renamed(L"Office upstairs", L"printer-1", L"https://print.example/api");
    PrintingDevice otherId(L"Office", L"printer-2", L"https://print.example/api");
    PrintingDevice otherService(L"Office", L"printer-1", L"https://other.example/api");
    PrintingDevice differentCase(L"Office", L"PRINTER-1", L"https://print.example/api");
    EXPECT_TRUE(a == renamed);
    EXPECT_FALSE(a == otherId);
    EXPECT_FALSE(a == otherService);
    EXPECT_FALSE(a == differentCase);  // compared exactly

    // Only the second and the sixth texts count, whatever else differs.
    for (int field = 0; field < 17; ++field) {
        // A fresh copy each round keeps the changes apart, so every text is tested alone.
        PrintingDevice b = a;
        View<PrintingDeviceLayout>(b).texts[field] = L"changed";
        // The right-hand side is the expected equality: false for indexes 1 and 5, true for the
        // other fifteen.
        EXPECT_EQ(a == b, field != 1 && field != 5) << "text " << field;
    }
    PrintingDevice flags = a;
    View<PrintingDeviceLayout>(flags).flags[1] = true;
    View<PrintingDeviceLayout>(flags).numbers[0] = 12;
    EXPECT_TRUE(a == flags);
    // Flags and numbers are ignored when comparing but must still be copied.
    PrintingDevice copy(flags);
    EXPECT_TRUE(View<PrintingDeviceLayout>(copy).flags[1]);
    EXPECT_EQ(View<PrintingDeviceLayout>(copy).numbers[0], 12);
}

// Tells the copied data apart from the object's type: the words must follow the source, the table
// pointer must not.
TEST(ValueClasses, UsbClassesCopyTheirWordsAsABlockAndKeepTheirType) {
    USBDiscovery discovery;
    for (int i = 0; i < 8; ++i)
        View<USBUtilitiesLayout>(discovery).words[i] = 0x0101010101010101ull * (i + 1);
    USBDiscovery copy(discovery);
    USBDiscovery assigned;
    assigned = discovery;
    for (int i = 0; i < 8; ++i) {
        // Word 0 is 0x0101010101010101 and word 7 is 0x0808080808080808. All eight differ, so a
        // skipped or misplaced word is noticed.
        EXPECT_EQ(View<USBUtilitiesLayout>(copy).words[i], 0x0101010101010101ull * (i + 1));
        EXPECT_EQ(View<USBUtilitiesLayout>(assigned).words[i], 0x0101010101010101ull * (i + 1));
    }
    // A copy made as a USBDiscovery carries that class's table; the plain base below has a
    // different one.
    EXPECT_EQ(View<USBUtilitiesLayout>(copy).table, View<USBUtilitiesLayout>(discovery).table);
    USBUtilities base;
    EXPECT_NE(View<USBUtilitiesLayout>(base).table, View<USBUtilitiesLayout>(discovery).table);
    base = discovery;  // assigning through the base keeps the object's own type
    EXPECT_NE(View<USBUtilitiesLayout>(base).table, View<USBUtilitiesLayout>(discovery).table);
    // The base object kept its own table, yet the last word shows that the data did come across.
    EXPECT_EQ(View<USBUtilitiesLayout>(base).words[7], 0x0808080808080808ull);

    USBStatus status{0x18, FALSE, TRUE, TRUE};
    // Starts out zeroed, so the nonzero members can only match after a real assignment. The
    // comparison covers every byte of the struct.
    USBStatus other{};
    other = status;
    EXPECT_EQ(std::memcmp(&other, &status, sizeof(status)), 0);

    NetworkInterfaces network;
    NetworkInterfaces networkCopy(network);
    networkCopy = network;
    // Reads each object as the one pointer it consists of; construction and assignment from
    // network must leave the two equal.
    EXPECT_EQ(*reinterpret_cast<void**>(&networkCopy), *reinterpret_cast<void**>(&network));
}

}  // namespace
