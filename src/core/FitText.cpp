#include "core/FitText.h"

#include <string>

namespace dvx {
namespace {

bool IsHighSurrogate(char16_t ch) { return ch >= 0xD800 && ch <= 0xDBFF; }

}  // namespace

void FitText(String& text, int width, const TextWidth& measure) {
    const std::u16string_view whole = text.View();
    if (measure(whole) <= width) return;
    // Widths grow with the text, so the longest kept prefix is found by halving.
    auto fits = [&](std::size_t keep) { return measure(std::u16string(whole.substr(0, keep)) + u"...") <= width; };
    std::size_t low = 0, high = whole.size() - 1;  // the whole text does not fit
    while (low < high) {
        const std::size_t middle = low + (high - low + 1) / 2;
        if (fits(middle)) low = middle;
        else high = middle - 1;
    }
    if (low > 0 && IsHighSurrogate(whole[low - 1])) --low;
    text.Assign(std::u16string_view(std::u16string(whole.substr(0, low)) + u"..."));
}

}  // namespace dvx
