#pragma once
#include "core/Host.h"
#include "core/String.h"

namespace DorvexMobile {

// Reads the server address, user name and password digest from the settings, afresh on every
// call. With all three present the address becomes the endpoint URL (NormalizeServerUrl) and the
// result is true. A missing value shows the missing-parameters "Alert" box; settings that
// cannot be read at all give false without a box.
bool ReadServerSettings(dvx::String& url, dvx::String& user, dvx::String& password, dvx::Host& host);

// Makes a server address the endpoint: "mobile/index.php" appended unless it already ends so,
// then "?_randomnumber=" and fresh digits, so that no cache between here and the server answers.
void NormalizeServerUrl(dvx::String& url);

}  // namespace DorvexMobile
