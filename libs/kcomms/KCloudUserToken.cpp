#include "KCloudUserToken.h"

#include "SecretText.h"

KCloudUserToken::KCloudUserToken() = default;

// The token text is a secret: every token object wipes it before its storage goes back.
KCloudUserToken::~KCloudUserToken() { WipeStorage(m_userToken); }
