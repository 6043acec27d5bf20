// Which descriptors of the failure log's folder and files are trusted, judged from their owner and
// DACL and from who asks.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JobFailureLog.h"
#include "LogSecuritySource.h"
#include "LogTrust.h"

namespace {

// The accounts are written as SID strings because the verdict's lists are compared as text. The
// descriptors use the short forms for the well-known ones: BU for kUsers, WD for kEveryone, AU for
// kAuthenticatedUsers and CO for kCreatorOwner.
constexpr wchar_t kPlainUser[] = L"S-1-5-21-1-2-3-1001";
constexpr wchar_t kAdministrator[] = L"S-1-5-21-0-0-0-1000";  // the account Wine's tests run as
// A second administrator, used to judge a file that kAdministrator made: being an administrator
// does not make another one's personal account trusted.
constexpr wchar_t kOtherAdministrator[] = L"S-1-5-21-0-0-0-1002";
constexpr wchar_t kUsers[] = L"S-1-5-32-545";
constexpr wchar_t kEveryone[] = L"S-1-1-0";
constexpr wchar_t kAuthenticatedUsers[] = L"S-1-5-11";
constexpr wchar_t kCreatorOwner[] = L"S-1-3-0";

using Accounts = std::vector<std::wstring>;
using Kind = LogTrust::Kind;

// One descriptor, who asks about it, and the verdict expected. The three lists name the accounts
// outside the trusted ones that hold such rights, in the order of the DACL's entries and each
// account once.
struct TrustCase {
    const char* name;
    // "O:BAD:P(...)" reads as owner BA, the Administrators group, then a DACL whose P flag shuts
    // out inherited entries.
    const wchar_t* descriptor;  // the system's text form
    // The same bits can mean different things for a file and a folder. The mask 0x12008D contains
    // 0x4: on a file that lets users append, which the table accepts, but on a folder it lets them
    // create subfolders, so kUsers is expected in mayWrite.
    Kind kind;
    const wchar_t* caller;
    // Handed to Judge as part of the caller and not looked up. With it, the caller's own account
    // counts as trusted; without it, a file owned by the caller is still not trusted.
    bool administrator;
    bool ownerTrusted;
    Accounts mayWrite, mayDelete, mayTakeOver;
};

// GoogleTest finds this by its name and signature and prints the case's name when a test fails, in
// place of the raw bytes of the structure.
void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

// Joins the accounts into one text, "{}" for none or "{S-1-1-0,S-1-5-11}" for two, so a failed
// comparison shows both lists. The order counts. The cast is enough because SID strings are ASCII.
std::string Narrow(const Accounts& accounts) {
    std::string text;
    for (const std::wstring& account : accounts) {
        if (!text.empty()) text += ',';
        for (wchar_t ch : account) text += static_cast<char>(ch);
    }
    return "{" + text + "}";
}

// Has to stand above the table: objects in one file are initialised from top to bottom, and the
// table copies this one.
const Accounts kNobody = {};

// clang-format off
const TrustCase kCases[] = {
    // What the service makes is trusted by every service, an administrator's or not.
    {"LogFileAsMadeByTheService", JobFailureLog::FileSecurity(), Kind::File, kPlainUser, false, true, kNobody, kNobody, kNobody},
    {"LogFolderAsMadeByTheService", JobFailureLog::FolderSecurity(), Kind::Folder, kPlainUser, false, true, kNobody, kNobody, kNobody},
    {"LogFolderForAnAdministrator", JobFailureLog::FolderSecurity(), Kind::Folder, kAdministrator, true, true, kNobody, kNobody, kNobody},
    {"OwnedByTheSystem", L"O:SYD:P(A;;FA;;;SY)(A;;FR;;;WD)", Kind::File, kPlainUser, false, true, kNobody, kNobody, kNobody},
    // The folder that users could add files to: the fault this check exists for.
    {"FolderWhereUsersMayAddFiles", L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200AB;;;BU)(A;OIIO;0x12008D;;;BU)",
     Kind::Folder, kAdministrator, true, true, {kUsers}, kNobody, kNobody},
    // Appending to a folder is adding folders to it.
    {"UsersMayAddFoldersToTheFolder", L"O:BAD:P(A;;FA;;;BA)(A;;0x12008D;;;BU)", Kind::Folder, kPlainUser, false, true, {kUsers}, kNobody, kNobody},
    {"OwnedByAPlainUser", L"O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x12008D;;;BU)", Kind::File, kAdministrator, true,
     false, kNobody, kNobody, kNobody},
    {"CreatorHasFullControl", L"O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;S-1-5-21-1-2-3-1001)", Kind::File,
     kAdministrator, true, false, {kPlainUser}, {kPlainUser}, {kPlainUser}},
    // A plain user's service does not trust what it made itself: another user's service could not.
    {"OwnedByTheCallerWhoIsNoAdministrator", L"O:S-1-5-21-1-2-3-1001D:(A;;FA;;;SY)(A;;FA;;;S-1-5-21-1-2-3-1001)(A;;0x1200a9;;;WD)",
     Kind::File, kPlainUser, false, false, {kPlainUser}, {kPlainUser}, {kPlainUser}},
    // What Wine answers for anything an administrator's service made: owner and full control for
    // the creator, reading for everyone.
    {"MadeByThisAdministratorsService", L"O:S-1-5-21-0-0-0-1000D:(A;;FA;;;SY)(A;;FA;;;S-1-5-21-0-0-0-1000)(A;;0x1200a9;;;WD)",
     Kind::File, kAdministrator, true, true, kNobody, kNobody, kNobody},
    {"FolderMadeByThisAdministratorsService",
     L"O:S-1-5-21-0-0-0-1000D:(A;OICI;FA;;;SY)(A;OICI;FA;;;S-1-5-21-0-0-0-1000)(A;OICI;0x1200a9;;;WD)", Kind::Folder,
     kAdministrator, true, true, kNobody, kNobody, kNobody},
    {"MadeByAnotherAdministratorsService", L"O:S-1-5-21-0-0-0-1000D:(A;;FA;;;SY)(A;;FA;;;S-1-5-21-0-0-0-1000)(A;;0x1200a9;;;WD)",
     Kind::File, kOtherAdministrator, true, false, {kAdministrator}, {kAdministrator}, {kAdministrator}},
    {"UsersMayWriteData", L"O:BAD:P(A;;FA;;;BA)(A;;FW;;;BU)", Kind::File, kPlainUser, false, true, {kUsers}, kNobody, kNobody},
    {"UsersMayChangeAttributes", L"O:BAD:P(A;;FA;;;BA)(A;;0x100;;;BU)", Kind::File, kPlainUser, false, true, {kUsers}, kNobody, kNobody},
    {"EveryoneMayChangePermissions", L"O:BAD:P(A;;FA;;;BA)(A;;WD;;;WD)", Kind::File, kPlainUser, false, true, kNobody, kNobody, {kEveryone}},
    {"EveryoneMayTakeOwnership", L"O:BAD:P(A;;FA;;;BA)(A;;WO;;;WD)", Kind::Folder, kPlainUser, false, true, kNobody, kNobody, {kEveryone}},
    {"UsersMayDeleteIt", L"O:BAD:P(A;;FA;;;BA)(A;;SD;;;BU)", Kind::File, kPlainUser, false, true, kNobody, {kUsers}, kNobody},
    {"UsersMayDeleteWhatTheFolderHolds", L"O:BAD:P(A;;FA;;;BA)(A;;0x40;;;BU)", Kind::Folder, kPlainUser, false, true, kNobody, {kUsers}, kNobody},
    {"GenericRightsCountAsWhatTheyMean", L"O:BAD:P(A;;GW;;;BU)(A;;GA;;;AU)", Kind::File, kPlainUser, false, true,
     {kUsers, kAuthenticatedUsers}, {kAuthenticatedUsers}, {kAuthenticatedUsers}},
    {"NoDaclLetsEveryoneDoAnything", L"O:BA", Kind::Folder, kPlainUser, false, true, {kEveryone}, {kEveryone}, {kEveryone}},
    {"NoOwner", L"D:P(A;;FA;;;SY)(A;;FA;;;BA)", Kind::File, kAdministrator, true, false, kNobody, kNobody, kNobody},
    {"DenyingEntriesOnlyTakeAway", L"O:BAD:P(D;;FA;;;BU)(A;;FA;;;BA)(A;;FR;;;BU)", Kind::File, kPlainUser, false, true, kNobody, kNobody, kNobody},
    // Entries for what the folder will hold do not apply to the folder itself.
    {"InheritOnlyEntriesAreNotTheFolders", L"O:BAD:P(A;OICI;FA;;;BA)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;BU)", Kind::Folder,
     kPlainUser, false, true, kNobody, kNobody, kNobody},
    {"CreatorOwnerEntryThatApplies", L"O:BAD:P(A;;FA;;;BA)(A;;FA;;;CO)", Kind::File, kPlainUser, false, true,
     {kCreatorOwner}, {kCreatorOwner}, {kCreatorOwner}},
    {"EachAccountNamedOnce", L"O:S-1-5-21-1-2-3-1001D:(A;;FW;;;BU)(A;;0x2;;;BU)(A;;SD;;;BU)(A;;0x40;;;BU)(A;;WDWO;;;WD)(A;;WD;;;WD)",
     Kind::File, kPlainUser, false, false, {kUsers}, {kUsers}, {kEveryone}},
};
// clang-format on

class LogTrustTest : public ::testing::TestWithParam<TrustCase> {};

// Turns the text into a real descriptor, has it judged for the case's caller and kind, and
// compares each part of the verdict separately, so a failure tells which rule went wrong.
TEST_P(LogTrustTest, TrustsOnlyWhatTheSystemAndTheAdministratorsAloneControl) {
    const TrustCase& c = GetParam();
    PSECURITY_DESCRIPTOR read = nullptr;
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(c.descriptor, SDDL_REVISION_1, &read, nullptr))
        << GetLastError();
    // Takes ownership of the memory the conversion allocated, so it is released even when a check
    // ends the test early.
    UniqueDescriptor descriptor(read);
    LogTrust::Verdict verdict =
        LogTrust::Judge(descriptor.get(), LogTrust::Caller{c.caller, c.administrator}, c.kind);

    EXPECT_EQ(c.ownerTrusted, verdict.ownerTrusted)
        << std::string(verdict.owner.begin(), verdict.owner.end());
    EXPECT_EQ(Narrow(c.mayWrite), Narrow(verdict.mayWrite));
    EXPECT_EQ(Narrow(c.mayDelete), Narrow(verdict.mayDelete));
    EXPECT_EQ(Narrow(c.mayTakeOver), Narrow(verdict.mayTakeOver));
    // Trusted() must be true exactly when the owner is trusted and the three lists are empty.
    // FolderWhereUsersMayAddFiles has a trusted owner, but kUsers in mayWrite alone is enough to
    // make it false.
    EXPECT_EQ(c.ownerTrusted && c.mayWrite.empty() && c.mayDelete.empty() && c.mayTakeOver.empty(),
              verdict.Trusted());
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Descriptors, LogTrustTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TrustCase>& info) {
                             return std::string(info.param.name);
                         });

// A NULL DACL (the system's text form says NO_ACCESS_CONTROL, which Wine reads as an empty DACL)
// lets everyone do anything.
TEST(LogTrustNullDaclTest, LetsEveryoneDoAnything) {
    // Built by hand in absolute form, which stores only pointers: the administrators buffer must
    // live as long as the descriptor is used.
    SECURITY_DESCRIPTOR descriptor;
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(administrators);
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, administrators, FALSE));
    // TRUE with a null pointer means that a DACL is present and is NULL, which grants everything.
    // An empty DACL would grant nothing.
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE));
    // The caller is an administrator and the owner is trusted, so the missing protection is the
    // sole reason for the verdict, for files and folders alike.
    for (Kind kind : {Kind::File, Kind::Folder}) {
        LogTrust::Verdict verdict =
            LogTrust::Judge(&descriptor, LogTrust::Caller{kAdministrator, true}, kind);
        EXPECT_TRUE(verdict.ownerTrusted);
        EXPECT_EQ(Narrow({kEveryone}), Narrow(verdict.mayWrite));
        EXPECT_EQ(Narrow({kEveryone}), Narrow(verdict.mayDelete));
        EXPECT_EQ(Narrow({kEveryone}), Narrow(verdict.mayTakeOver));
        EXPECT_FALSE(verdict.Trusted());
    }
}

// The verdict names the owner it found, and the null SID when there is none.
TEST(LogTrustOwnerTest, NamesTheOwnerItFound) {
    // "O:BAD:" splits into O:BA and an empty D:, so the Administrators group S-1-5-32-544 is
    // expected. A bare "D:" has no owner and yields S-1-0-0, so the owner field is never left
    // blank in these cases.
    for (const auto& [text, owner] :
         {std::pair<const wchar_t*, const wchar_t*>{L"O:S-1-5-21-1-2-3-1001D:", kPlainUser},
          {L"O:BAD:", L"S-1-5-32-544"},
          {L"D:", L"S-1-0-0"}}) {
        PSECURITY_DESCRIPTOR read = nullptr;
        ASSERT_TRUE(
            ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &read, nullptr));
        UniqueDescriptor descriptor(read);
        EXPECT_EQ(std::wstring(owner),
                  LogTrust::Judge(descriptor.get(), LogTrust::Caller{kPlainUser, false}, Kind::File).owner);
    }
}

}  // namespace
