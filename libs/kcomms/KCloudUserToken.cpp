#include "KCloudUserToken.h"

KCloudUserToken::KCloudUserToken() = default;
KCloudUserToken::~KCloudUserToken() = default;
