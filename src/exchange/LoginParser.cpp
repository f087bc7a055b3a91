// Reading the login answer into the login store and the department tree.
#include <new>

#include "core/Event.h"
#include "core/Exception.h"
#include "exchange/DepartmentTree.h"
#include "exchange/XMLMgr.h"
#include "exchange/XMLParser.h"
#include "exchange/XMLValues.h"
#include "exchange/SyncStatus.h"

namespace DorvexMobile {
namespace {

// Source name recorded with every failure this parser reports.
constexpr const char* kSource = "DMXML";

// Ends the walk of the tree's nested lists when the cancel event is seen.
struct Canceled {};

// A failure of the reader itself rather than of the document.
struct InternalFailure {
    // Every throw passes a string literal, so the pointer stays valid through the unwind.
    const char16_t* detail;
};

// Fills a fresh record per matching child and appends it; only an allocation failure of the append
// becomes InternalFailure with the list's own message, while one inside fill reaches the generic
// out-of-memory handler. Returns what ForEachChildElement returns, which the caller treats as
// canceled when false.
template <typename Record, typename Fill>
bool ReadList(const dvx::XMLNode& root, std::string_view name, const dvx::Event* cancel,
              std::vector<Record>& list, const char16_t* failure, Fill fill) {
    return ForEachChildElement(root, name, cancel, [&](const dvx::XMLNode& element) {
        Record record;
        fill(element, record);
        try {
            list.push_back(std::move(record));
        } catch (const std::bad_alloc&) {
            throw InternalFailure{failure};
        }
    });
}

// ReadChild's result is ignored, so a missing element yields a default-constructed string.
dvx::String Child(const dvx::XMLNode& parent, std::string_view name) {
    dvx::String value;
    ReadChild(parent, name, value);
    return value;
}

// Numbers keep their default (-1 for ids) when the element is missing.
void Number(const dvx::XMLNode& parent, std::string_view name, std::int32_t& field) {
    dvx::String value;
    // Only a present element overwrites the field; a missing departmentid leaves the -1 set by
    // tagDEPARTMENT.
    if (ReadChild(parent, name, value)) field = ReadInteger(value.View());
}

// Holds the tree's lock while it is rebuilt; no tree means nothing to rebuild.
class TreeGuard {
public:
    // Locking in the constructor and unlocking in the destructor releases the tree on every return
    // and every exception after the guard is made.
    explicit TreeGuard(DepartmentTree* tree) : tree_(tree) {
        if (tree_) tree_->Lock();
    }
    ~TreeGuard() {
        if (tree_) tree_->Unlock();
    }
    TreeGuard(const TreeGuard&) = delete;
    TreeGuard& operator=(const TreeGuard&) = delete;

private:
    DepartmentTree* tree_;
};

}  // namespace

bool XMLMgr::ParseLogin(std::u16string_view text, SyncStatus& status, const dvx::Event* cancel) {
    // Records the failure with the caller's line and returns false, so each check is a single
    // return.
    const auto fail = [&](int line, const dvx::String& title, const dvx::String& detail, std::uint32_t code) {
        status.SetFailed(kSource, line, code, title, detail);
        return false;
    };
    try {
        dvx::XMLParser parser;
        const AnswerLoad load = LoadAnswer(parser, text, status, cancel);
        // A canceled load counts as success and returns true; any other outcome that is not Loaded
        // returns false.
        if (load != AnswerLoad::Loaded) return load == AnswerLoad::Canceled;
        // Clear is reached only after the answer has loaded, so an answer that fails to load or is
        // canceled returns before it.
        Clear();
        dvx::XMLElement root;
        if (!parser.GetRootElement(root))
            return fail(__LINE__, u"Failed to parse XML", u"Failed to get root document node.", dvx::E_FAIL);

        if (!ReadChild(root, "sessionid", sessionid_))
            return fail(__LINE__, u"Failed to parse XML", u"Couldn't find <sessionid> node.", dvx::E_FAIL);
        if (!ReadChild(root, "version", version_))
            return fail(__LINE__, u"Failed to parse XML", u"Couldn't find <version> node.", dvx::E_FAIL);
        dvx::String staffid;
        if (!ReadChild(root, "staffid", staffid))
            return fail(__LINE__, u"Failed to parse XML", u"Couldn't find <staffid> node.", dvx::E_FAIL);
        // The session id and version are stored as text, the staff id converted to a number.
        staffid_ = ReadInteger(staffid.View());

        // Cancellation returns true with the status marked canceled, so callers tell it from
        // success by the status.
        const auto canceled = [&] {
            status.SetCanceled();
            return true;
        };
        if (cancel && cancel->IsSet()) return canceled();

        // The && chain stops at the first list whose walk returns false; lists read before that
        // stay filled.
        const bool read =
            ReadList(root, "department", cancel, departments_, u"Failed to add a department to the managed list.",
                     [](const dvx::XMLNode& e, tagDEPARTMENT& r) {
                         Number(e, "departmentid", r.departmentid);
                         r.title = Child(e, "title");
                         r.isassigned = ReadFlag(Child(e, "isassigned").View());
                     }) &&
            ReadList(root, "status", cancel, statuses_, u"Failed to add a status to the managed list.",
                     [](const dvx::XMLNode& e, tagSTATUS& r) {
                         Number(e, "ticketstatusid", r.ticketstatusid);
                         r.title = Child(e, "title");
                         r.statuscolor = ReadColour(Child(e, "statuscolor").View());
                     }) &&
            ReadList(root, "priority", cancel, priorities_, u"Failed to add a priority to the managed list.",
                     [](const dvx::XMLNode& e, tagPRIORITY& r) {
                         Number(e, "priorityid", r.priorityid);
                         r.title = Child(e, "title");
                         r.prioritycolor = ReadColour(Child(e, "prioritycolor").View());
                     }) &&
            ReadList(root, "staff", cancel, staff_, u"Failed to add a staff member to the managed list.",
                     [](const dvx::XMLNode& e, tagSTAFFMEMBER& r) {
                         Number(e, "staffid", r.staffid);
                         r.fullname = Child(e, "fullname");
                         r.email = Child(e, "email");
                     });
        if (!read) return canceled();

        // The tree is cleared and given its root before <tree> is looked for, so a missing <tree>
        // leaves only the root; the lock is held from Clear through ShowSelection.
        TreeGuard guard(tree_);
        if (tree_) {
            tree_->Clear();
            tree_->AddRoot();
        }
        dvx::XMLNode tree;
        if (!FindElement(root, "tree", tree))
            return fail(__LINE__, u"Failed to parse XML", u"Couldn't find <tree> node.", dvx::E_FAIL);

        // Each department is added before its statuses, which AddStatus places under the
        // department node with the same title.
        const bool walked = ForEachChildElement(tree, "department", cancel, [&](const dvx::XMLNode& element) {
            tagTREEDEPARTMENT department;
            department.title = Child(element, "title");
            department.isnew = ReadFlag(Child(element, "isnew").View());
            Number(element, "departmentid", department.departmentid);
            // A refused node aborts the whole parse with the tree left as far as it was built.
            if (tree_ && !tree_->AddDepartment(department))
                throw InternalFailure{u"Failed to add a department to the tree view."};
            const bool statuses = ForEachChildElement(element, "status", cancel, [&](const dvx::XMLNode& node) {
                tagTREESTATUS status;
                status.departmenttitle = department.title;
                status.departmentid = department.departmentid;
                status.title = Child(node, "title");
                status.isnew = ReadFlag(Child(node, "isnew").View());
                Number(node, "count", status.count);
                Number(node, "ticketstatusid", status.ticketstatusid);
                status.iscached = ReadFlag(Child(node, "iscached").View());
                if (tree_ && !tree_->AddStatus(status))
                    throw InternalFailure{u"Failed to add a status to the tree view."};
            });
            // The lambda cannot return out of the outer walk, so a canceled inner walk throws
            // Canceled, which unwinds through it to the handler below.
            if (!statuses) throw Canceled{};
        });
        if (!walked) return canceled();
        if (tree_) tree_->ShowSelection();
        // Replacing the status with a default-constructed one drops anything recorded during
        // loading.
        status = SyncStatus();
        // Reached only when every list and tree node has been read, so a failed or canceled parse
        // publishes nothing.
        PublishSnapshot();
        return true;
    } catch (const Canceled&) {
        status.SetCanceled();
        return true;
    } catch (const InternalFailure& failure) {
        return fail(__LINE__, u"An internal error occurred.", failure.detail, dvx::E_FAIL);
    } catch (const dvx::Exception& e) {
        // A dvx::Exception keeps its own line and code rather than this handler's.
        return fail(e.GetLine(), u"An internal error occurred.", e.GetMessage(), e.GetCode());
    } catch (const std::bad_alloc&) {
        return fail(__LINE__, u"An internal error occurred.", u"Out of memory", dvx::E_OUTOFMEMORY);
    }
}

}  // namespace DorvexMobile
