/*
 * Holds one option as a self-contained value copied field by field, which lets a std::vector store
 * it.
 */
#pragma once
#include <windows.h>

#include "CKString.h"
#include "KcommsInline.h"

// One print option that a cloud print service offers for a job.
class KCOMMS_API UIParam {
public:
    UIParam();
    ~UIParam();
    // The fields are listed by hand here and in operator=, so a new one must join both: left out
    // here, a bool or LONG starts indeterminate in the copy; left out there, the target keeps its
    // old value.
    KCOMMS_INLINE UIParam(const UIParam& other)
        : m_id(other.m_id),
          m_label(other.m_label),
          m_value(other.m_value),
          m_visible(other.m_visible),
          m_editable(other.m_editable),
          m_required(other.m_required),
          m_order(other.m_order),
          m_defaultValue(other.m_defaultValue),
          m_choices(other.m_choices) {}
    KCOMMS_INLINE UIParam& operator=(const UIParam& other) {
        m_id = other.m_id;
        m_label = other.m_label;
        m_value = other.m_value;
        m_visible = other.m_visible;
        m_editable = other.m_editable;
        m_required = other.m_required;
        m_order = other.m_order;
        m_defaultValue = other.m_defaultValue;
        m_choices = other.m_choices;
        return *this;
    }

private:
    CKString m_id;
    CKString m_label;
    CKString m_value;
    // The flags and m_order have no default initializer, so each constructor has to set them.
    bool m_visible;
    bool m_editable;
    bool m_required;
    LONG m_order;
    CKString m_defaultValue;
    CKString m_choices;
};
