#pragma once
#include "core/String.h"

namespace DorvexMobile {

// The server address as it is stored: an http or https address, its scheme in lower case, as the
// request engine takes it ("HTTP://desk.example.com/" is stored as "http://desk.example.com/").
// False when text is not such an address: every synchronisation would fail on it.
bool StoredServerAddress(const dvx::String& text, dvx::String& stored);

}  // namespace DorvexMobile
