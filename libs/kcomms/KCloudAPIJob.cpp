/*
 * Gives a job its default construction and destruction, nothing more.
 */
#include "KCloudAPIJob.h"

KCloudAPIJob::KCloudAPIJob() = default;
KCloudAPIJob::~KCloudAPIJob() = default;
