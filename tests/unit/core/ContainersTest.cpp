/*
 * Exercises the list, the owning pointer and the growable byte chunk. The list tests drive its
 * cursor through Next and Restart and check that Add copies records. A counting allocator proves
 * that every node, including the two sentinels made per initialisation, is destroyed exactly once,
 * even when an allocation is refused. SmartPtr is checked for single destruction across Hold, move
 * and Detach. MemChunk is checked for keeping its old bytes and zeroing the new ones when it
 * grows.
 */
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "Printers.h"
#include "core/List.h"
#include "core/MemChunk.h"
#include "core/SmartPtr.h"
#include "core/String.h"

namespace dvx {
namespace {

struct Record {
    int id = 0;
    String text;
};

// Counts every node made and destroyed, and can be told to refuse.
template <typename NodeType>
class CountingAllocator : public Allocator<NodeType> {
public:
    // These are static, so every list using this allocator shares the counts and each test must
    // call Reset first; destroyed is keyed by node address, so a node freed twice shows a count of
    // 2.
    static inline std::map<const void*, int> destroyed;
    static inline int created = 0;
    static inline int failAfter = -1;  // refuse once this many were made

    NodeType* Create() noexcept override {
        // When the limit is reached, Create returns null without counting, so created counts only
        // the nodes really made.
        if (failAfter >= 0 && created >= failAfter) return nullptr;
        ++created;
        return Allocator<NodeType>::Create();
    }
    void Destroy(NodeType* node) noexcept override {
        ++destroyed[node];
        Allocator<NodeType>::Destroy(node);
    }
    static void Reset() {
        destroyed.clear();
        created = 0;
        failAfter = -1;
    }
};

using CountedList = List<Record, CountingAllocator<Node<Record>>>;
using Counter = CountingAllocator<Node<Record>>;

TEST(List, TheCursorAnswersEndOnceAndRewinds) {
    List<Record> list;
    ASSERT_TRUE(list.Initialise());
    EXPECT_EQ(list.Next(), nullptr);  // empty
    for (int id : {1, 2, 3}) ASSERT_TRUE(list.Add({id, u"r"}));
    std::vector<int> seen;
    for (int step = 0; step < 5; ++step) {
        const Record* r = list.Next();
        seen.push_back(r ? r->id : 0);
    }
    // After 3 the cursor gives null once and then wraps to the first record: 1, 2, 3, 0, 1, with 0
    // recorded where Next gave null.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 0, 1}));
    list.Restart();
    EXPECT_EQ(list.Next()->id, 1);
    // A record added while the cursor waits at the end is the next one returned.
    while (list.Next()) {
    }
    list.Restart();
    while (list.Next()->id != 3) {
    }
    ASSERT_TRUE(list.Add({4, u"late"}));
    EXPECT_EQ(list.Next()->id, 4);
    EXPECT_EQ(list.Next(), nullptr);
}

TEST(List, OwnsCopiesOfItsRecords) {
    List<Record> list;
    Record r{7, u"original"};
    ASSERT_TRUE(list.Add(r));  // the first add initialises the list
    r.text = u"changed";
    EXPECT_EQ(list.Next()->text, u"original");
    std::vector<int> ids;
    ASSERT_TRUE(list.Add({8, u""}));
    for (const Record& each : std::as_const(list)) ids.push_back(each.id);
    EXPECT_EQ(ids, (std::vector<int>{7, 8}));
    EXPECT_EQ(list.Count(), 2u);
}

TEST(List, ClearingFreesEachNodeExactlyOnce) {
    Counter::Reset();
    {
        CountedList list;
        list.Clear();  // not initialised: nothing happens
        EXPECT_TRUE(Counter::destroyed.empty());
        ASSERT_TRUE(list.Initialise());
        list.Clear();
        EXPECT_EQ(Counter::destroyed.size(), 2u);  // the two sentinels
        ASSERT_TRUE(list.Initialise());
        for (int id = 0; id < 3; ++id) ASSERT_TRUE(list.Add({id, u"x"}));
        ASSERT_TRUE(list.Initialise());  // re-initialising clears first
        list.Clear();
        list.Clear();
        EXPECT_FALSE(list.IsInitialised());
        ASSERT_TRUE(list.Add({9, u"y"}));
    }  // destruction clears what is left
    // Four initialisations of two sentinels each, and four records.
    EXPECT_EQ(Counter::created, 4 * 2 + 4);
    int total = 0;
    // The sum of destroy counts over all addresses must equal created: a leak would make it
    // smaller, a double destroy larger.
    for (const auto& [node, times] : Counter::destroyed) total += times;
    EXPECT_EQ(total, Counter::created);
}

TEST(List, RefusedAllocationsLeaveTheListAsItWas) {
    Counter::Reset();
    Counter::failAfter = 1;  // the tail sentinel cannot be made
    {
        CountedList list;
        EXPECT_FALSE(list.Initialise());
        EXPECT_FALSE(list.IsInitialised());
        EXPECT_EQ(Counter::destroyed.size(), 1u);  // the head was given back
        // Three more nodes are allowed, two sentinels and one record, so the second Add is refused
        // and must leave the count and the cursor untouched.
        Counter::failAfter = Counter::created + 3;
        ASSERT_TRUE(list.Initialise());
        ASSERT_TRUE(list.Add({1, u"a"}));
        EXPECT_FALSE(list.Add({2, u"b"}));
        EXPECT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.Next()->id, 1);
        EXPECT_EQ(list.Next(), nullptr);
    }
    Counter::Reset();
}

struct Probe {
    explicit Probe(int* count) : count_(count) {}
    virtual ~Probe() { ++*count_; }
    int* count_;
};

TEST(SmartPtr, DestroysWhatItHoldsOnce) {
    int destroyed = 0;
    {
        SmartPtr<Probe> p(new Probe(&destroyed));
        p.Hold(new Probe(&destroyed));
        EXPECT_EQ(destroyed, 1);
        SmartPtr<Probe> moved(std::move(p));
        // A moved-from SmartPtr tests false, and the move destroys nothing; Detach hands ownership
        // to the unique_ptr, which destroys the object at the closing brace for the second count.
        EXPECT_FALSE(p);
        EXPECT_EQ(destroyed, 1);
        std::unique_ptr<Probe> taken(moved.Detach());
        EXPECT_FALSE(moved);
    }
    EXPECT_EQ(destroyed, 2);
    SmartPtr<std::uint8_t[]> bytes(new std::uint8_t[16]());
    bytes.Get()[15] = 1;
    bytes.Destroy();
    EXPECT_EQ(bytes.Get(), nullptr);
}

TEST(MemChunk, GrowsKeepingItsBytesAndZeroingTheRest) {
    MemChunk chunk;
    ASSERT_TRUE(chunk.Allocate(2048));
    EXPECT_EQ(chunk.Size(), 2048u);
    for (std::size_t i = 0; i < chunk.Size(); ++i) ASSERT_EQ(chunk.Data()[i], 0);
    chunk.Data()[0] = 0xAB;
    chunk.Data()[2047] = 0xCD;
    ASSERT_TRUE(chunk.Grow(8192));
    EXPECT_EQ(chunk.Data()[0], 0xAB);
    EXPECT_EQ(chunk.Data()[2047], 0xCD);
    for (std::size_t i = 2048; i < 8192; ++i) ASSERT_EQ(chunk.Data()[i], 0);
    // Growing to zero succeeds with size 0 but keeps a non-null buffer, which the refused grow
    // below still holds.
    ASSERT_TRUE(chunk.Grow(0));
    EXPECT_NE(chunk.Data(), nullptr);
    EXPECT_EQ(chunk.Size(), 0u);
    EXPECT_FALSE(chunk.Grow(SIZE_MAX));  // refused: the old buffer stays
    EXPECT_NE(chunk.Data(), nullptr);
    MemChunk other(std::move(chunk));
    EXPECT_EQ(chunk.Data(), nullptr);
}

}  // namespace
}  // namespace dvx
