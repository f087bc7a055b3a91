/*
 * Checks SyncStatus on its own: its defaults, SetCanceled wiping what SetFailed filled in, the
 * text Describe builds, and SetSource cutting an overlong name.
 */
#include <gtest/gtest.h>

#include "Printers.h"
#include "exchange/SyncStatus.h"

namespace DorvexMobile {
namespace {

TEST(SyncStatus, StartsAsSuccessWithEmptyTexts) {
    SyncStatus status;
    EXPECT_EQ(status.outcome, kSyncSucceeded);
    EXPECT_FALSE(status.Failed());
    EXPECT_EQ(status.source[0], '\0');
    EXPECT_TRUE(status.title.IsEmpty());
}

TEST(SyncStatus, CanceledClearsWhatAFailureLeft) {
    SyncStatus status;
    status.SetFailed("DMXML", 42, 0x80004005u, u"Parse failed", u"bad element");
    status.SetCanceled();
    EXPECT_EQ(status.code, 0u);
    EXPECT_EQ(status.line, 0);
    EXPECT_STREQ(status.source, "");
    EXPECT_EQ(status.title, u"The operation was canceled.");
    EXPECT_EQ(status.detail, u"");
    EXPECT_TRUE(status.Canceled());
}

TEST(SyncStatus, DescribesAFailureAsTitleThenDetail) {
    SyncStatus status;
    status.SetFailed("DMXML", 7, 1, u"Unable to parse login data!", u"line 3");
    // Describe puts the title first, then a newline and "Error: ", then the detail.
    EXPECT_EQ(status.Describe(), u"Unable to parse login data!\nError: line 3");
}

TEST(SyncStatus, OverlongSourceNameIsCutAndTerminated) {
    SyncStatus status;
    const std::string longName(400, 'x');
    status.SetSource(longName.c_str());
    // The 400 bytes are cut to kSourceBytes - 1, leaving the last byte for the terminator.
    EXPECT_EQ(std::strlen(status.source), SyncStatus::kSourceBytes - 1);
}

}  // namespace
}  // namespace DorvexMobile
