// Reading the server's verdicts on an upload.
#include <new>

#include "core/Event.h"
#include "core/Exception.h"
#include "exchange/PushResults.h"
#include "exchange/XMLMgr.h"
#include "exchange/XMLParser.h"
#include "exchange/XMLValues.h"
#include "exchange/SyncStatus.h"

namespace DorvexMobile {
namespace {

// Recorded as SyncStatus.source on every failure this parse reports.
constexpr const char* kSource = "DMXML";

}  // namespace

// The results lock is held for the whole parse, so no reader sees a half-filled list. Verdicts are
// appended to whatever the lists already hold, because nothing here clears them.
bool XMLMgr::ParsePushResults(std::u16string_view text, SyncStatus& status, const dvx::Event* cancel) {
    PushResultsLock results;
    // Writes the failure into status and returns false, so each error exit is a single return.
    const auto fail = [&](int line, const dvx::String& title, const dvx::String& detail, std::uint32_t code) {
        status.SetFailed(kSource, line, code, title, detail);
        return false;
    };
    try {
        dvx::XMLParser parser;
        const AnswerLoad load = LoadAnswer(parser, text, status, cancel);
        // A cancelled load returns true and any other unloaded answer returns false, with no
        // verdicts read in either case.
        if (load != AnswerLoad::Loaded) return load == AnswerLoad::Canceled;
        dvx::XMLElement root;
        if (!parser.GetRootElement(root))
            return fail(__LINE__, u"Failed to parse XML", u"Failed to get root document node.", dvx::E_FAIL);

        dvx::String value;
        // A missing count keeps the earlier value, and the counts are never checked against the
        // list lengths.
        if (ReadChild(root, "successes", value)) results->successes = ReadInteger(value.View());
        ForEachChildElement(root, "success", nullptr, [&](const dvx::XMLNode& element) {
            tagPUSHSUCCESS success;
            if (ReadChild(element, "ticketid", value)) success.ticketid = ReadInteger(value.View());
            ReadChild(element, "ticketdisplayid", success.ticketdisplayid);
            // The data of a property change is stored as the property code in decimal text; for
            // example, "status" becomes "2".
            if (ReadChild(element, "type", value)) success.type = ResultTypeFromText(value);
            const bool hasData = ReadChild(element, "data", value);
            // A property change without a name is of no known property (4), like an unknown name.
            if (success.type == kResultPropChange)
                success.data.Format(u"%d", PropertyCodeFromText(hasData ? value : dvx::String()));
            else if (hasData)
                success.data = value;
            results->successList.push_back(std::move(success));
        });
        if (ReadChild(root, "errors", value)) results->errors = ReadInteger(value.View());
        ForEachChildElement(root, "error", nullptr, [&](const dvx::XMLNode& element) {
            tagSYNCERROR error;
            ReadChild(element, "ticketdisplayid", error.ticketdisplayid);
            if (ReadChild(element, "type", value)) error.type = ResultTypeFromText(value);
            ReadChild(element, "message", error.message);
            results->errorList.push_back(std::move(error));
        });
        // On success, status goes back to its defaults, with the outcome set to succeeded.
        status = SyncStatus();
        return true;
    } catch (const dvx::Exception& e) {
        // Verdicts appended before the throw stay in the lists, even though the status reports
        // failure.
        return fail(e.GetLine(), u"An internal error occurred.", e.GetMessage(), e.GetCode());
    } catch (const std::bad_alloc&) {
        return fail(__LINE__, u"An internal error occurred.", u"Out of memory", dvx::E_OUTOFMEMORY);
    }
}

}  // namespace DorvexMobile
