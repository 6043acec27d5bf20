/*
 * Starts a job part as no advertisement until told otherwise.
 */
#include "KCloudAPIJobPart.h"

KCloudAPIJobPart::KCloudAPIJobPart() : m_isAdvertisement(false) {}
KCloudAPIJobPart::~KCloudAPIJobPart() = default;
