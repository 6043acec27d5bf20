/*
 * Construction and destruction do no work beyond the members' own.
 */
#include "UIParamGroup.h"

UIParamGroup::UIParamGroup() = default;
UIParamGroup::~UIParamGroup() = default;
