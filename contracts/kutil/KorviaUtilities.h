#pragma once
#include "CKString.h"
#include "KutilApi.h"

class KUTIL_API KorviaUtilities {
public:
    // A single address "local@domain": dot-atoms on the left, a domain of at least two labels
    // (letters, digits, inner hyphens) on the right, at most 254 characters. Letters beyond
    // ASCII are allowed on both sides.
    static bool IsEmailAddressValid(const CKString& address);
};
