#pragma once
#include <string_view>

#include "core/String.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

// Full path of the stored login answer: the data folder followed by "Login.XML".
dvx::String LoginXMLPath();

// Replaces "Login.XML" with the answer text (UTF-16 little-endian after a byte-order mark).
// False when it cannot be written; the caller reports that.
bool SaveLoginXML(std::u16string_view answer);

// Start-up: refills the login store and the tree from "Login.XML" when it exists. Problems are
// shown through the host ("Error" boxes); start-up goes on in every case.
void RebuildLoginFromStorage(dvx::Host& host);

}  // namespace DorvexMobile
