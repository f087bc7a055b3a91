#pragma once
#include <ctime>

#include "core/String.h"

namespace dvx {
class Host;
}

namespace DorvexMobile {

class InkControl;

// Keeps the pane's drawing as a reply's sketch, a PNG file in the ticket's attachment folder named
// by the local time now. A libpng error shows "PNG Error: <libpng's text>". False on any failure;
// path is then unset.
bool SavePaneSketch(dvx::Host& host, const InkControl& pane, const dvx::String& displayid, std::time_t now,
                    dvx::String& path);

// Puts a stored sketch into the pane. A file that cannot be opened fails without a message; a
// libpng error, or a PNG this program does not write, shows "PNG Error: ...".
bool LoadSketch(dvx::Host& host, InkControl& pane, const dvx::String& path);

}  // namespace DorvexMobile
