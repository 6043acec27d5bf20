/*
 * Checks how ReadJobTicket turns the bytes of a ticket file into a record. TicketBytes lays out a
 * TicketSpec; Cases cuts, lengthens or relabels the result, and the parameterised test writes it
 * to a file, reads it and compares result and record. Tests of their own cover a missing file, the
 * field values and texts without a terminator. The first layout ends at byte 5816; the second adds
 * a length word there and token data from 5820 on.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "JobTicket.h"
#include "support/TempDirectory.h"
#include "support/TicketFile.h"

namespace {

bool IsZero(const void* data, size_t size) {
    const BYTE* bytes = static_cast<const BYTE*>(data);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// The values start at 0xC0, so a token of up to 64 bytes holds no zero that could pass for preset
// memory: 0xC0 + 63 is 0xFF.
std::vector<BYTE> Token(size_t size) {
    std::vector<BYTE> token(size);
    for (size_t i = 0; i < size; ++i) token[i] = static_cast<BYTE>(0xC0 + i);
    return token;
}

struct TicketCase {
    const char* name;
    std::vector<BYTE> bytes;
    // 0 for a ticket that was read, 1 for a size that does not fit the layout, 2 for unknown
    // header words. A missing file gives 3, in a test of its own.
    int expectedResult;
    bool expectZeroRecord;
    size_t expectedTokenLength;
};

// The first layout accepts a size of 5816 bytes, so the expected result 2 comes from the header
// words and not from the length.
std::vector<BYTE> WithHeader(TicketSpec spec, DWORD mark, DWORD version, DWORD v1Flag) {
    spec.layoutMark = mark;
    spec.layoutVersion = version;
    spec.layoutV1Flag = v1Flag;
    std::vector<BYTE> custom = TicketBytes(spec);
    custom.resize(5816);
    return custom;
}

std::vector<TicketCase> Cases() {
    TicketSpec v1 = TicketSpec::Version1();
    v1.destination = L"192.0.2.7";
    TicketSpec v2;
    v2.destination = L"192.0.2.8";

    std::vector<BYTE> v1Exact = TicketBytes(v1);
    std::vector<BYTE> v1Longer = v1Exact;
    v1Longer.push_back(0);
    std::vector<BYTE> v1Short = v1Exact;
    // The destination starts at 548, so 52 bytes of it remain: 26 characters, enough for the nine
    // of the address and a terminator.
    v1Short.resize(600);  // header, printer name and the start of the destination
    std::vector<BYTE> v2Empty = TicketBytes(v2);
    TicketSpec withToken = v2;
    withToken.tokenData = Token(10);
    std::vector<BYTE> v2Token = TicketBytes(withToken);
    std::vector<BYTE> v2TokenShort = v2Token;
    v2TokenShort.resize(v2TokenShort.size() - 1);
    std::vector<BYTE> v2TokenLong = v2Token;
    v2TokenLong.push_back(0x77);
    std::vector<BYTE> v2NoLength = v2Empty;
    v2NoLength.resize(5818);
    std::vector<BYTE> v2Huge = v2Empty;
    DWORD huge = 0xFFFFFFF0;
    // In 32 bits 5820 + 0xFFFFFFF0 wraps to 5804, less than the file's 5900 bytes: a check that
    // adds without widening would find that the length fits.
    std::memcpy(&v2Huge[5816], &huge, 4);
    v2Huge.resize(5900);

    return {
        {"Version1Of5816BytesReads", v1Exact, 0, false, 0},
        {"Version1Of5817BytesIsRejected", v1Longer, 1, true, 0},
        {"Version1ShorterFileReadsWithUncoveredFieldsZero", v1Short, 0, false, 0},
        {"Version2WithNoTokenReads", v2Empty, 0, false, 0},
        {"Version2WithTokenReads", v2Token, 0, false, 10},
        {"Version2TokenOneByteShortIsRejected", v2TokenShort, 1, true, 0},
        {"Version2TokenOneByteLongIsRejected", v2TokenLong, 1, true, 0},
        {"Version2WithoutLengthWordIsRejected", v2NoLength, 1, true, 0},
        {"Version2LengthBeyondFileIsRejected", v2Huge, 1, true, 0},
        {"HeaderWords1_2_1AreUnknown", WithHeader(v2, 1, 2, 1), 2, true, 0},
        {"HeaderWords2_0_1AreUnknown", WithHeader(v1, 2, 0, 1), 2, true, 0},
        {"HeaderWords1_0_0AreUnknown", WithHeader(v1, 1, 0, 0), 2, true, 0},
        {"EmptyFileIsRejected", {}, 1, true, 0},
    };
}

class JobTicketReadTest : public ::testing::TestWithParam<TicketCase> {
protected:
    TempDirectory m_dir{L"ticket"};
};

TEST_P(JobTicketReadTest, ResultAndRecordFollowTheLayout) {
    const TicketCase& c = GetParam();
    std::wstring path = m_dir.File(L"JOB.TKT");
    ASSERT_TRUE(WriteWholeFile(path, c.bytes.data(), c.bytes.size()));

    JobTicketPtr record = NewEmptyJobTicket();
    EXPECT_EQ(c.expectedResult, ReadJobTicket(record, path.c_str()));
    // A refused ticket must leave nothing behind: the fixed part of the record is zero, the preset
    // layout words included.
    if (c.expectZeroRecord) {
        EXPECT_TRUE(IsZero(record.get(), kTicketFixedSize));
        return;
    }
    EXPECT_EQ(c.expectedTokenLength, record->tokenDataLength);
    // Every field the file covers holds the file's bytes; the rest keeps the zero preset.
    size_t covered = std::min<size_t>(c.bytes.size(), kTicketFixedSize + c.expectedTokenLength);
    EXPECT_EQ(0, std::memcmp(record.get(), c.bytes.data(), std::min<size_t>(covered, kTicketVersion1Size)));
    // Of the cases that read, the 600-byte ticket is the one that gets here. Its document name (at
    // 5292) and job id (at 5812) lie past the end of the file.
    if (covered < kTicketVersion1Size) {
        const BYTE* raw = reinterpret_cast<const BYTE*>(record.get());
        EXPECT_TRUE(IsZero(raw + covered, kTicketVersion1Size - covered));
        EXPECT_EQ(0u, record->jobId);
        EXPECT_TRUE(record->DocumentName().IsEmpty());
    }
    if (c.expectedTokenLength) {
        EXPECT_EQ(0, std::memcmp(record->TokenData(), &c.bytes[5820], c.expectedTokenLength));
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, JobTicketReadTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TicketCase>& info) {
                             return std::string(info.param.name);
                         });

// The preset words 1, 2, 0 survive, which tells a missing file from a refused one, where the
// record is zeroed.
TEST(JobTicketRead, MissingTicketKeepsThePreset) {
    TempDirectory dir(L"ticket");
    JobTicketPtr record = NewEmptyJobTicket();
    EXPECT_EQ(3, ReadJobTicket(record, dir.File(L"ABSENT.TKT").c_str()));
    EXPECT_EQ(1u, record->layoutMark);
    EXPECT_EQ(2u, record->layoutVersion);
    EXPECT_EQ(0u, record->layoutV1Flag);
    EXPECT_EQ(0u, record->transportKind);
    EXPECT_EQ(0u, record->tokenDataLength);
}

TEST(JobTicketRead, FieldsReadBackAsTheDriverWroteThem) {
    TempDirectory dir(L"ticket");
    TicketSpec spec;
    spec.transportKind = 4;
    spec.endOfJobByte = 1;
    spec.printerName = L"Printer \u05d0";
    spec.destination = L"USB001";
    spec.documentName = L"a.b.c";
    spec.jobId = 4711;
    spec.tokenData = Token(3);
    std::wstring path = dir.File(L"FIELDS.TKT");
    ASSERT_TRUE(WriteTicket(path, spec));

    JobTicketPtr record = NewEmptyJobTicket();
    ASSERT_EQ(0, ReadJobTicket(record, path.c_str()));
    EXPECT_EQ(4u, record->transportKind);
    EXPECT_EQ(1u, record->endOfJobByte);
    EXPECT_STREQ(L"Printer \u05d0", record->PrinterName().GetString());
    EXPECT_STREQ(L"USB001", record->Destination().GetString());
    EXPECT_STREQ(L"a.b.c", record->DocumentName().GetString());
    EXPECT_EQ(4711u, record->jobId);
    ASSERT_EQ(3u, record->tokenDataLength);
    EXPECT_EQ(0, std::memcmp(record->TokenData(), spec.tokenData.data(), 3));
}

// The fields lie end to end: printer name at 28, destination at 548 (28 + 260 * 2), document name
// at 5292 (548 + 2372 * 2), job id at 5812. Reading up to the next terminator would run into the
// following field, so the lengths show that each text stops at its own end.
TEST(JobTicketRead, UnterminatedTextsStopAtTheirField) {
    TempDirectory dir(L"ticket");
    TicketSpec spec = TicketSpec::Version1();
    spec.printerName.assign(260, L'P');   // fills the whole field, no terminator
    spec.destination.assign(2372, L'D');  // up to the document name
    spec.documentName.assign(260, L'N');  // up to the job id
    std::vector<BYTE> bytes = TicketBytes(spec);
    // The helper leaves room for a terminator; take the fields to their very end.
    for (size_t i = 0; i < 260 * 2; i += 2) bytes[28 + i] = 'P', bytes[5292 + i] = 'N';
    for (size_t i = 0; i < 2372 * 2; i += 2) bytes[548 + i] = 'D';
    std::wstring path = dir.File(L"FULL.TKT");
    ASSERT_TRUE(WriteWholeFile(path, bytes.data(), bytes.size()));

    JobTicketPtr record = NewEmptyJobTicket();
    ASSERT_EQ(0, ReadJobTicket(record, path.c_str()));
    EXPECT_EQ(260, record->PrinterName().GetLength());
    EXPECT_EQ(2372, record->Destination().GetLength());
    EXPECT_EQ(260, record->DocumentName().GetLength());
}

}  // namespace
