#pragma once
#include "ByteBuffer.h"
#include "KCloudUserToken.h"
#include "SecretText.h"

// The persisted form of the user's token: a small JSON document (CLOUD.md) protected with the
// Windows data protection API, for the current user or, with machineScope, for this machine.
bool ProtectCloudTokenData(const KCloudUserToken& token, bool machineScope, ByteBuffer& data);
// False when the data does not decrypt here or is not a token document of ours. The bearer token
// goes into bearer only; token gets the rest (addresses and times) with an empty token text.
bool UnprotectCloudTokenData(const ByteBuffer& data, KCloudUserToken& token, SecretText& bearer);
