#include "transport/ServerSettings.h"

#include <chrono>
#include <random>

#include "core/Exception.h"
#include "core/Settings.h"

namespace DorvexMobile {
namespace {

constexpr std::u16string_view kEndpoint = u"mobile/index.php";

}  // namespace

bool ReadServerSettings(dvx::String& url, dvx::String& user, dvx::String& password, dvx::Host& host) {
    try {
        dvx::String readUrl, readUser, readPassword;
        dvx::Settings::ReadServerUrl(readUrl);
        dvx::Settings::ReadUserName(readUser);
        dvx::Settings::ReadPasswordDigest(readPassword);
        if (readUrl.IsEmpty() || readUser.IsEmpty() || readPassword.IsEmpty()) {
            dvx::ShowAlert(host,
                           u"One or more parameters needed to connect to the server are missing. Please verify that you "
                           u"have entered your URL, User Name, and Password.");
            return false;
        }
        NormalizeServerUrl(readUrl);
        url = std::move(readUrl);
        user = std::move(readUser);
        password = std::move(readPassword);
        return true;
    } catch (const dvx::Exception&) {
        return false;  // settings that cannot be read count as unreadable, without a box
    }
}

void NormalizeServerUrl(dvx::String& url) {
    try {
        if (!url.View().ends_with(kEndpoint)) {
            const std::u16string_view view = url.View();
            if (view.empty() || (view.back() != u'/' && view.back() != u'\\')) url.AppendChar(u'/');
            url.Append(kEndpoint);
        }
        // A fresh number per request keeps caches between here and the server out of the way.
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::minstd_rand random(static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::uniform_int_distribution<int> draw(0, 32767);
        int r[4];
        for (int& value : r) value = draw(random);
        dvx::String query;
        query.Format(u"?_randomnumber=%d%d%d%d", r[3], r[2], r[1], r[0]);
        url.Append(query);
    } catch (const dvx::Exception&) {
        // The URL stays as far as it got; the request then reports what is wrong with it.
    }
}

}  // namespace DorvexMobile
