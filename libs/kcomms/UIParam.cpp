/*
 * Starts a parameter visible, editable, not required, at order 0.
 */
#include "UIParam.h"

UIParam::UIParam() : m_visible(true), m_editable(true), m_required(false), m_order(0) {}
UIParam::~UIParam() = default;
