/*
 * Checks the department and status tree built from the demo login. It covers node labels and
 * icons, where statuses attach, which taps apply a node, the selection and caption that applying
 * stores, left and right stepping, and the fallback when a stored selection no longer exists. The
 * fixture logs a LocalDesk in, rebuilds the tree from the current login and counts FilterApplied
 * emissions in applied; the login gives three departments, Support, Billing and Sales, in that
 * order.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "UiTestSupport.h"
#include "app/LoginData.h"
#include "core/Settings.h"
#include "shell/TreeViewMgr.h"

namespace DorvexMobile::test {
namespace {

using Selection = dvx::Settings::TreeSelection;

// The signal is connected only after the first Rebuild, so applied counts only what each test does
// from then on; the size check pins the three departments every index below relies on.
class TreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree.Create(nullptr);
        desk.LogIn();
        tree.Rebuild(*CurrentLogin());
        QObject::connect(&tree, &TreeViewMgr::FilterApplied, [this] { ++applied; });
        departments = tree.Departments();
        ASSERT_EQ(departments.size(), 3u);
    }
    // The widget was created with no parent, so the fixture deletes it itself.
    void TearDown() override { delete tree.Widget(); }
    // Indexes follow the login answer: department 0 is Support, 2 is Sales, and StatusOf(2, 0) is
    // Sales' first status, On Hold.
    TreeViewMgr::Handle StatusOf(std::size_t department, std::size_t index) {
        return tree.StatusesOf(departments[department])[index];
    }

    LocalDesk desk;
    TreeViewMgr tree;
    std::vector<TreeViewMgr::Handle> departments;
    int applied = 0;
};

TEST_F(TreeTest, NodesCarryTheirLabelsAndIcons) {
    EXPECT_EQ(tree.LabelOf(tree.RootNode()), "View All");
    EXPECT_EQ(tree.LabelOf(departments[0]), "Support");
    EXPECT_EQ(tree.LabelOf(StatusOf(0, 0)), "Open (12)");
    EXPECT_EQ(tree.LabelOf(StatusOf(0, 1)), "On Hold");  // a count of 0 shows the title alone
    EXPECT_EQ(tree.IconIndexOf(tree.RootNode()), 0);
    EXPECT_EQ(tree.IconIndexOf(departments[1]), 1);  // new department
    EXPECT_EQ(tree.IconIndexOf(StatusOf(0, 0)), 3);  // new status
    EXPECT_EQ(tree.IconIndexOf(StatusOf(0, 1)), 2);
    EXPECT_EQ(tree.Caption(), "View All");
    // Items reach the widget through the event loop, so the test waits for four top-level items:
    // View All and the three departments.
    ASSERT_TRUE(WaitFor([&] { return tree.Widget()->topLevelItemCount() == 4; }));
    EXPECT_EQ(tree.Widget()->topLevelItem(1)->child(0)->text(0), "Open (12)");
}

// Two departments share the title Twin. The status naming Twin lands under the first of them only,
// and the one naming Nobody matches no department.
TEST_F(TreeTest, StatusesGoUnderTheFirstDepartmentOfTheirTitle) {
    LoginSnapshot login;
    login.tree = {tagTREEDEPARTMENT{u"Twin", false, 1}, tagTREEDEPARTMENT{u"Twin", false, 2},
                  tagTREESTATUS{u"Twin", 2, u"Open", false, 0, 1, false},
                  tagTREESTATUS{u"Nobody", 9, u"Open", false, 0, 1, false}};
    tree.Rebuild(login);
    const auto twins = tree.Departments();
    ASSERT_EQ(twins.size(), 2u);
    EXPECT_EQ(tree.StatusesOf(twins[0]).size(), 1u);
    EXPECT_EQ(tree.StatusesOf(twins[1]).size(), 0u) << "a status without its department is dropped";
}

// A tap on a node's label or icon applies it; one on the blank rest of its row does not.
TEST_F(TreeTest, ATapAppliesOnlyOnTheLabelOrIcon) {
    QTreeWidget* widget = tree.Widget();
    widget->resize(400, 300);
    widget->show();
    ASSERT_TRUE(WaitFor([&] { return widget->topLevelItemCount() == 4; }));
    const QRect row = widget->visualItemRect(widget->topLevelItem(1));  // Support
    struct Tap {
        int x;
        bool applies;
    };
    // labelEnd leaves out any gap between icon and text, so the label taps stay 4 px inside it and
    // the blank ones fall 60 px past it or 5 px from the row's right edge.
    const int labelEnd = row.left() + widget->iconSize().width() + widget->fontMetrics().horizontalAdvance("Support");
    for (const Tap& tap : {Tap{row.right() - 5, false}, Tap{row.left() + widget->iconSize().width() / 2 + 2, true},
                           Tap{labelEnd - 4, true}, Tap{labelEnd + 60, false}}) {
        // Reset for each tap, so each expectation counts that tap alone.
        applied = 0;
        // Apart enough not to make a double tap of two.
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, QPoint(tap.x, row.center().y()),
                          QApplication::doubleClickInterval() + 50);
        EXPECT_EQ(applied, tap.applies ? 1 : 0) << "tap at x=" << tap.x << " of a row from " << row.left();
    }
}

// A selection is stored as department id and status id, with -1 for none: Open of Support gives
// {1, 1}, Sales alone {3, -1}, the root {-1, -1}. The caption joins the department and status
// labels with a slash, and four Apply calls give four FilterApplied.
TEST_F(TreeTest, ApplyingNodesStoresTheFilterAndCaption) {
    tree.Apply(StatusOf(0, 0));
    EXPECT_EQ(dvx::Settings::ReadTreeSelection(), (Selection{1, 1}));
    EXPECT_EQ(tree.Caption(), "Support/Open (12)");
    tree.Apply(StatusOf(0, 1));
    EXPECT_EQ(tree.Caption(), "Support/On Hold");
    tree.Apply(departments[2]);
    EXPECT_EQ(dvx::Settings::ReadTreeSelection(), (Selection{3, -1}));
    EXPECT_EQ(tree.Caption(), "Sales");
    tree.Apply(tree.RootNode());
    EXPECT_EQ(dvx::Settings::ReadTreeSelection(), (Selection{-1, -1}));
    EXPECT_EQ(tree.Caption(), "View All");
    EXPECT_EQ(applied, 4);
}

// With the panel shown, stepping only moves the selection. From the root, -1 goes to the last
// department, and +1 from the last wraps to the first.
TEST_F(TreeTest, LeftAndRightWrapAroundTheDepartments) {
    tree.StepDepartment(-1, true);  // root: Left selects the last
    EXPECT_EQ(tree.Selected(), departments[2]);
    tree.StepDepartment(+1, true);  // last wraps to first
    EXPECT_EQ(tree.Selected(), departments[0]);
    tree.StepDepartment(-1, true);
    EXPECT_EQ(tree.Selected(), departments[2]);
}

// From Support's On Hold, stepping right reaches Billing, which has only Open, so its department
// node is selected. Stepping left from Support wraps to Sales, whose On Hold has status id 2,
// giving {3, 2}.
TEST_F(TreeTest, SwitchingDepartmentsKeepsTheStatusWhereItExists) {
    tree.Apply(StatusOf(0, 1));  // Support / On Hold
    tree.ShowSelection();
    tree.StepDepartment(+1, true);  // Billing has no On Hold: its department node
    EXPECT_EQ(tree.Selected(), departments[1]);
    tree.Apply(StatusOf(0, 1));
    tree.ShowSelection();
    tree.StepDepartment(-1, true);  // Sales has On Hold
    EXPECT_EQ(tree.Selected(), StatusOf(2, 0));
    EXPECT_EQ(dvx::Settings::ReadTreeSelection(), (Selection{3, 2}));
}

// With the panel hidden, the first step from the root applies Support at once: one FilterApplied
// and {1, -1} stored.
TEST_F(TreeTest, HiddenPanelAppliesEveryStep) {
    tree.StepDepartment(+1, false);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(dvx::Settings::ReadTreeSelection(), (Selection{1, -1}));
}

// Department 42 is not in the login, so the root is selected and the stored selection is rewritten
// to {-1, -1}. Support exists but has no status 3, and that too falls back to the root rather than
// to Support.
TEST_F(TreeTest, AVanishedSelectionFallsBackToViewAll) {
    dvx::Settings::WriteTreeSelection({42, -1});
    tree.ShowSelection();
    EXPECT_EQ(tree.Selected(), tree.RootNode());
    EXPECT_EQ(tree.Caption(), "View All");
    EXPECT_EQ(dvx::Settings::ReadTreeSelection(), (Selection{-1, -1}));
    dvx::Settings::WriteTreeSelection({1, 3});  // Support has no Closed
    tree.ShowSelection();
    EXPECT_EQ(dvx::Settings::ReadTreeSelection(), (Selection{-1, -1}));
}

// The stored {3, 2} is read again after the second login and Rebuild, and it finds the same node
// with its count.
TEST_F(TreeTest, ARememberedSelectionSurvivesALogin) {
    tree.Apply(StatusOf(2, 0));
    desk.LogIn();
    tree.Rebuild(*CurrentLogin());
    EXPECT_EQ(tree.Caption(), "Sales/On Hold (1)");
    EXPECT_EQ(tree.LabelOf(tree.Selected()), "On Hold (1)");
}

// Enter applies the current item. The click then lands 8 px past the icon, on the Sales label, and
// applies that department.
TEST_F(TreeTest, EnterAndTapsApply) {
    ASSERT_TRUE(WaitFor([&] { return tree.Widget()->topLevelItemCount() == 4; }));
    tree.Widget()->resize(300, 400);
    tree.Widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.Widget()));
    QTest::keyClick(tree.Widget(), Qt::Key_Return);
    EXPECT_EQ(applied, 1);
    QTreeWidgetItem* sales = tree.Widget()->topLevelItem(3);
    const QRect at = tree.Widget()->visualItemRect(sales);
    const QPoint onLabel(at.left() + tree.Widget()->iconSize().width() + 8, at.center().y());
    QTest::mouseClick(tree.Widget()->viewport(), Qt::LeftButton, {}, onLabel);
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(dvx::Settings::ReadTreeSelection(), (Selection{3, -1}));
}

}  // namespace
}  // namespace DorvexMobile::test
