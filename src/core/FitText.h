#pragma once
#include <functional>
#include <string_view>

#include "core/String.h"

namespace dvx {

// Measures a text's width in the caller's font (the user interface passes its font metrics).
using TextWidth = std::function<int(std::u16string_view)>;

// When the text is wider than width, drops characters from its end until the rest plus "..."
// fits, then appends "..."; a text that fits is left alone. A surrogate pair is dropped whole.
void FitText(String& text, int width, const TextWidth& measure);

}  // namespace dvx
