/*
 * Builds the request texts of the synchronisation commands. Log-in and log-out format their fields
 * after the endpoint in one step. The two ticket commands share Prepend, which puts the endpoint
 * and the command's fields in front of a document the caller has already encoded.
 */
#include "transport/ServerCommands.h"

#include "core/Exception.h"
#include "core/PercentEncoding.h"

namespace DorvexMobile {
namespace {

// The pattern takes the endpoint, then the session id. Success is judged by length: with a
// 40-character prefix and a 1000-character document, any length other than 1040 after Insert means
// the insert did not happen.
void Prepend(dvx::String& document, const dvx::String& endpoint, const char16_t* pattern, const dvx::String& sessionId) {
    dvx::String prefix;
    prefix.Format(pattern, endpoint.c_str(), sessionId.c_str());
    const std::size_t expected = prefix.Length() + document.Length();
    document.Insert(prefix, 0);
    // Insert gives up quietly when memory is short; an empty text makes the caller say so.
    if (document.Length() != expected) document.Clear();
}

}  // namespace

bool EncodeUserName(const dvx::String& user, dvx::String& encoded) {
    try {
        // A failed allocation and the string layer's Exception, from the UTF-8 conversion or the
        // escaping, both become false, so the caller only tests the result.
        return dvx::PercentEncodeBytes(user.ToUtf8(), encoded);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const dvx::Exception&) {
        return false;
    }
}

dvx::String LogInRequest(const dvx::String& endpoint, const dvx::String& encodedUser,
                         const dvx::String& passwordDigest) {
    dvx::String request;
    request.Format(u"%s&_ca=login&username=%s&password=%s", endpoint.c_str(), encodedUser.c_str(),
                   passwordDigest.c_str());
    return request;
}

dvx::String LogOutRequest(const dvx::String& endpoint, const dvx::String& encodedUser,
                          const dvx::String& passwordDigest, const dvx::String& sessionId) {
    dvx::String request;
    request.Format(u"%s&_ca=logout&username=%s&password=%s&sessionid=%s", endpoint.c_str(), encodedUser.c_str(),
                   passwordDigest.c_str(), sessionId.c_str());
    return request;
}

void PrependSendClientData(dvx::String& document, const dvx::String& endpoint, const dvx::String& sessionId) {
    Prepend(document, endpoint, u"%s&_m=tickets&_a=mobilepush&sessionid=%s&xml=", sessionId);
}

void PrependSynchronizeTickets(dvx::String& document, const dvx::String& endpoint, const dvx::String& sessionId) {
    Prepend(document, endpoint, u"%s&_m=tickets&_a=syncfetch&sessionid=%s&xml=", sessionId);
}

}  // namespace DorvexMobile
