/*
 * Checks that the exception keeps its text, source name and line, and that the report puts a
 * failure, its place and the execution contexts into one text. The tests that pass true as the
 * first argument read only the returned text; the one that passes false expects a message box, and
 * its catcher has to exist before the call.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "KorviaException.h"
#include "MessageBoxCatcher.h"
#include "UtilitiesDllPerThreadStorage.h"

TEST(KorviaException, CarriesItsTextAndPlace) {
    try {
        throw KorviaException(L"Archive could not be written", "korviacloudprint", 107);
    } catch (const std::exception& failure) {
        // Caught as std::exception to show that general handlers receive it too; the cast then
        // reaches the members which the base class lacks.
        auto* korvia = dynamic_cast<const KorviaException*>(&failure);
        ASSERT_NE(korvia, nullptr);
        EXPECT_EQ(korvia->GetText(), L"Archive could not be written");
        EXPECT_STREQ(korvia->GetSourceName(), "korviacloudprint");
        EXPECT_EQ(korvia->GetLine(), 107);
        EXPECT_STREQ(failure.what(), "Archive could not be written");
    }
}

TEST(KorviaException, ReportNamesTheFailureItsPlaceAndTheContexts) {
    // Scopes are pushed in the order they are constructed, so the report lists the outer one
    // first. Both must still be alive when the report is built.
    ExecutionContextScope outer(L"SpoolService::RunJob");
    ExecutionContextScope inner(L"KorviaCloudPrint::PrintJob");
    std::bad_alloc outOfMemory;
    CKString text = KorviaException::DisplayExceptionMessage(
        true, false, &outOfMemory, "korviacloudprint", 107, L"KorviaCloudPrint::PrintJob",
        UtilitiesDllPerThreadStorage::GetExecutionContextStack(), nullptr, L"", L"");
    // Find gives -1 for an absent text, so 0 or more means present anywhere. The wording of what()
    // differs between standard libraries, so it is taken from the object.
    EXPECT_GE(text.Find(CKString::FromUtf8(outOfMemory.what())), 0) << text.GetString();
    EXPECT_GE(text.Find(L"korviacloudprint"), 0);
    EXPECT_GE(text.Find(L"107"), 0);
    EXPECT_GE(text.Find(L"SpoolService::RunJob > KorviaCloudPrint::PrintJob"), 0);
}

TEST(KorviaException, ReportIsShownInAMessageBox) {
    MessageBoxCatcher catcher;
    std::runtime_error failure("disk full");
    ExecutionContextStack none;
    KorviaException::DisplayExceptionMessage(false, false, &failure, "unit", 3, L"Context", none, nullptr,
                                             L"Caption", L"More detail");
    ASSERT_EQ(catcher.Boxes().size(), 1u);
    EXPECT_EQ(catcher.Boxes()[0].caption, L"Caption");
    EXPECT_NE(catcher.Boxes()[0].text.find(L"disk full"), std::wstring::npos);
    EXPECT_NE(catcher.Boxes()[0].text.find(L"More detail"), std::wstring::npos);
}

TEST(KorviaException, ReportWithoutAnExceptionStillSaysWhere) {
    ExecutionContextStack none;
    CKString text = KorviaException::DisplayExceptionMessage(true, false, nullptr, "unit", 176, L"Where it broke",
                                                             none, nullptr, L"", L"");
    EXPECT_GE(text.Find(L"Where it broke"), 0);
    EXPECT_GE(text.Find(L"176"), 0);
}
