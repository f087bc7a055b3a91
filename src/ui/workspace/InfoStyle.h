#pragma once
#include <QFont>

#include "widgets/DialogListCtrl.h"
#include "widgets/PageSelector.h"
#include "widgets/PostListView.h"

namespace DorvexMobile {

// A large screen is at least 640 by 480 in either orientation.
bool IsLargeScreen(const QSize& screen);
bool IsLargeScreen();

// The user's display font: face and size from the settings, the system font's where missing.
QFont DisplayFont();

// The post list's look on the Info page, with its icons and creator badges.
PostListStyle InfoPageListStyle(bool largeScreen, const QFont& displayFont);
PageSelectorStyle InfoPageSelectorStyle();
// The section stacks of the Reply and Release pages.
DialogListStyle SectionStackStyle(bool largeScreen, const QFont& displayFont);

// The pictures of the list, drawn for this program: the note and billing icons (16 or 32 px)
// and the creator badges (18 px high) reading STAFF, USER, THIRD PARTY and RECIPIENT.
QPixmap NoteIcon(int size);
QPixmap BillingIcon(int size);
QPixmap CreatorBadge(int creator);

}  // namespace DorvexMobile
