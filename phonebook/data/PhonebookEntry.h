#pragma once
#include <cstdint>

// One entry or group as the application holds it in lists: fixed size, zero-filled when made.
// Texts are UTF-16 and NUL-terminated; each capacity includes the NUL.
struct PhonebookEntry {
    static constexpr int32_t kImageEntry = 10444;
    static constexpr int32_t kImageGroup = 10443;
    // A second group marker some lists use; counts as a group wherever the kind is read.
    static constexpr int32_t kImageGroupAlternate = 10445;

    int32_t id;        // engine id, sign-extended from 16 bits
    wchar_t name[32];  // a group's name in square brackets
    wchar_t faxNumber[47];
    wchar_t organization[60];
    wchar_t phoneNumber[47];
    wchar_t emailAddress[60];
    int32_t mailbox;  // 0 = none
    int32_t imageId;  // kImageEntry or kImageGroup

    bool IsGroup() const { return imageId == kImageGroup || imageId == kImageGroupAlternate; }
};
