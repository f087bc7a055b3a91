// The login answer: session, identity, the four reference lists and the department tree.
// Input: the answer's text (UTF-8, or UTF-16LE behind a byte order mark).
#include <cstdint>

#include "FuzzSupport.h"
#include "exchange/DepartmentTree.h"
#include "exchange/XMLMgr.h"
#include "exchange/SyncStatus.h"

namespace {

using namespace DorvexMobile;

// Takes every node, and checks that the rebuild happens under the tree's lock and in order.
class CheckingTree : public DepartmentTree {
public:
    void Lock() override { ++depth_; }
    void Unlock() noexcept override { --depth_; }
    void Clear() override {
        DVX_FUZZ_CHECK(depth_ > 0);
        rooted_ = false;
    }
    bool AddRoot() override {
        DVX_FUZZ_CHECK(depth_ > 0);
        rooted_ = true;
        return true;
    }
    bool AddDepartment(const tagTREEDEPARTMENT&) override {
        DVX_FUZZ_CHECK(depth_ > 0 && rooted_);
        return true;
    }
    bool AddStatus(const tagTREESTATUS&) override {
        DVX_FUZZ_CHECK(depth_ > 0 && rooted_);
        return true;
    }
    void ShowSelection() override { DVX_FUZZ_CHECK(depth_ > 0 && rooted_); }
    int Depth() const { return depth_; }

private:
    int depth_ = 0;
    bool rooted_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string text = dvx::fuzz::DocumentText({reinterpret_cast<const char*>(data), size});
    CheckingTree tree;
    XMLMgrLock mgr;
    mgr->SetDepartmentTree(&tree);
    SyncStatus status;
    const bool finished = mgr->ParseLogin(text, status, nullptr);
    mgr->SetDepartmentTree(nullptr);
    DVX_FUZZ_CHECK(tree.Depth() == 0);
    // No cancel event: finished means read, and a failure always says why.
    DVX_FUZZ_CHECK(finished == !status.Failed());
    if (!finished) DVX_FUZZ_CHECK(!status.title.IsEmpty());
    mgr->Clear();
    return 0;
}
