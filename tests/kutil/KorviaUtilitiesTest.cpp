/*
 * Runs the e-mail address check over a table of accepted and refused addresses, then over one that
 * is too long.
 */
#include <gtest/gtest.h>

#include "KorviaUtilities.h"

TEST(KorviaUtilities, EmailAddresses) {
    struct Case {
        const wchar_t* address;
        bool valid;
    };
    const Case cases[] = {
        {L"anna@example.com", true},
        {L"anna.berg+fax@mail.example.co.uk", true},
        {L"o'brien@example.ie", true},
        {L"müller@beispiel.de", true},
        {L"a@b.cd", true},
        {L"", false},
        {L"anna.example.com", false},
        {L"anna@", false},
        {L"@example.com", false},
        {L"anna@@example.com", false},
        {L"anna@example", false},
        {L"anna@example.c", false},
        {L"anna@example.123", false},
        {L".anna@example.com", false},
        {L"anna.@example.com", false},
        {L"an..na@example.com", false},
        {L"an na@example.com", false},
        {L"anna@exa mple.com", false},
        {L"anna@-example.com", false},
        {L"anna@example-.com", false},
        {L"anna@example..com", false},
        {L"anna@example.com.", false},
        {L"anna,berg@example.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(KorviaUtilities::IsEmailAddressValid(c.address), c.valid) << c.address;
    // This makes 64 + 1 + 190 + 4 = 259 characters, over the 254 that mail standards leave for an
    // address.
    std::wstring tooLong = std::wstring(64, L'a') + L"@" + std::wstring(190, L'b') + L".com";
    EXPECT_FALSE(KorviaUtilities::IsEmailAddressValid(tooLong.c_str()));
}
