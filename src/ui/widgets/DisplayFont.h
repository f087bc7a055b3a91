#pragma once
#include "widgets/ListView.h"

namespace DorvexMobile {

// The look of a list in the user's display font: the list defaults, a one-pixel line gap, the
// font (face, size, bold, italic from the settings, the system font where they are missing) and
// rows two text lines high.
dvx::ListViewParams DisplayFontParams();

}  // namespace DorvexMobile
