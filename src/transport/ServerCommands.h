#pragma once
#include "core/String.h"

namespace DorvexMobile {

// The four commands of a synchronisation, appended to the endpoint URL (ReadServerSettings).

// A user name as a form field: UTF-8, then every byte but a blank escaped. False when memory
// is short.
bool EncodeUserName(const dvx::String& user, dvx::String& encoded);

// "&_ca=login&username=...&password=..." with the encoded user name and the password digest.
dvx::String LogInRequest(const dvx::String& endpoint, const dvx::String& encodedUser,
                         const dvx::String& passwordDigest);

// "&_ca=logout&username=...&password=...&sessionid=...". The user name is encoded as for the
// log-in, so that a name with "&" or "=" cannot add fields.
dvx::String LogOutRequest(const dvx::String& endpoint, const dvx::String& encodedUser,
                          const dvx::String& passwordDigest, const dvx::String& sessionId);

// Put the endpoint and the command's fields in front of an already encoded document, which
// becomes the request text ("&_m=tickets&_a=mobilepush&sessionid=...&xml=" and
// "&_m=tickets&_a=syncfetch&sessionid=...&xml=").
void PrependSendClientData(dvx::String& document, const dvx::String& endpoint, const dvx::String& sessionId);
void PrependSynchronizeTickets(dvx::String& document, const dvx::String& endpoint, const dvx::String& sessionId);

}  // namespace DorvexMobile
