/*
 * Checks that an allocation failure is reported through the host as one error box with an OK
 * button, and that its text carries the byte count. It also checks that an Exception keeps its
 * source, line, message and code when copied, and covers two edge cases: a source that is not
 * ASCII and a null message.
 */
#include <gtest/gtest.h>

#include "Printers.h"
#include "ScriptedHost.h"
#include "core/AllocationFailure.h"
#include "core/Exception.h"

namespace dvx {
namespace {

TEST(AllocationFailure, ShowsTheSizeInAnErrorBox) {
    test::ScriptedHost host;
    ReportAllocationFailure(host, 12);
    const auto boxes = host.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, u"Error");
    EXPECT_EQ(boxes[0].text, u"Failed to allocate 12 bytes of memory! Check device memory status.");
    EXPECT_EQ(boxes[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(boxes[0].icon, MessageIcon::Error);
    // The largest 32-bit unsigned count is printed in full, neither wrapped nor shown as negative.
    EXPECT_EQ(AllocationFailureText(4294967295u), u"Failed to allocate 4294967295 bytes of memory! Check device memory status.");
}

TEST(Exception, ACopyCarriesAllFourFields) {
    try {
        Raise("DVXString", 681, u"Out of memory", E_OUTOFMEMORY);
    } catch (const Exception& e) {
        const Exception copy(e);
        EXPECT_EQ(String(copy.GetSource()), u"DVXString");
        EXPECT_EQ(copy.GetLine(), 681);
        EXPECT_EQ(String(copy.GetMessage()), u"Out of memory");
        EXPECT_EQ(copy.GetCode(), E_OUTOFMEMORY);
    }
    Exception e("caf\xC3\xA9.cpp", 1, u"m", E_FAIL);  // a source that is not ASCII leaves the field zeroed
    EXPECT_EQ(String(e.GetSource()), u"");
    e.SetMessage(nullptr);  // null leaves the field unchanged
    EXPECT_EQ(String(e.GetMessage()), u"m");
}

}  // namespace
}  // namespace dvx
