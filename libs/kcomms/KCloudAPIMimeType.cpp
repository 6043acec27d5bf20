/*
 * Starts a MIME type as unsupported until told otherwise.
 */
#include "KCloudAPIMimeType.h"

KCloudAPIMimeType::KCloudAPIMimeType() : m_supported(false) {}
KCloudAPIMimeType::~KCloudAPIMimeType() = default;
