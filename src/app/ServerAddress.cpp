/*
 * Checks a typed server address and rebuilds it with its scheme in lower case, leaving everything
 * after the scheme exactly as typed.
 */
#include "app/ServerAddress.h"

#include <string>

#include "core/CaseFold.h"

namespace DorvexMobile {

bool StoredServerAddress(const dvx::String& text, dvx::String& stored) {
    const std::u16string_view whole = text.View();
    for (const std::u16string_view scheme : {std::u16string_view(u"http://"), std::u16string_view(u"https://")}) {
        if (whole.size() <= scheme.size() || dvx::CompareIgnoringCase(whole.substr(0, scheme.size()), scheme) != 0)
            continue;
        const std::u16string_view rest = whole.substr(scheme.size());
        // A host must follow, and no blank may stand in the address.
        if (rest.front() == u'/' || rest.find_first_of(u" \t\r\n") != std::u16string_view::npos) return false;
        const std::u16string address = std::u16string(scheme) + std::u16string(rest);
        stored = dvx::String(std::u16string_view(address));
        return true;
    }
    return false;
}

}  // namespace DorvexMobile
