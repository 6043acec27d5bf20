/*
 * Keeps a name together with its options by value, so copying a group copies each UIParam through
 * that class's own copy operations.
 */
#pragma once
#include <vector>

#include "CKString.h"
#include "KcommsInline.h"
#include "UIParam.h"

// A named group of print options.
class KCOMMS_API UIParamGroup {
public:
    UIParamGroup();
    ~UIParamGroup();
    KCOMMS_INLINE UIParamGroup(const UIParamGroup& other) : m_name(other.m_name), m_params(other.m_params) {}
    KCOMMS_INLINE UIParamGroup& operator=(const UIParamGroup& other) {
        m_name = other.m_name;
        m_params = other.m_params;
        return *this;
    }

private:
    CKString m_name;
    // A copy keeps the vector's order; m_order plays no part in it.
    std::vector<UIParam> m_params;
};
