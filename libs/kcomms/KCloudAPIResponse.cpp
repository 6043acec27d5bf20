/*
 * Starts a response as neither answered nor succeeded.
 */
#include "KCloudAPIResponse.h"

KCloudAPIResponse::KCloudAPIResponse() : m_answered(false), m_succeeded(false) {}
KCloudAPIResponse::~KCloudAPIResponse() = default;
