// The main window as the operator meets it: start-up, tree, page switching, layout, screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "shell/bottom_info.h"
#include "shell/frame_trace.h"
#include "shell/left_tree.h"
#include "shell/main_frame.h"
#include "shell/message_box.h"
#include "shell/page_base.h"
#include "shell/page_host.h"
#include "shell/screenshot.h"

namespace {

// Slots that must hold a page. The start-up test demands a null page for each slot below
// kPageSlotCount that is missing here, so a page given a new slot has to be listed too.
constexpr int kSlots[] = {0, 2, 3, 4, 5, 6, 9, 12};

// Each test gets its own frame, already shown, because isVisible() and the splitter sizes mean
// nothing while the window is hidden.
class MainWindowTest : public ::testing::Test {
  protected:
    MainWindowTest() {
        frame_.show();
        // Lets the pending show and layout events run before the test body reads visibility or
        // geometry.
        QApplication::processEvents();
    }

    QTreeWidget* Tree() const { return frame_.TreeView()->Tree(); }
    CLumarcSoftView* Host() const { return frame_.PageHost(); }

    // Looks through the groups and their children for the exact text. If two items share a text
    // the first one found wins; with no match the result is null, which Select turns into a
    // failure.
    QTreeWidgetItem* Item(const QString& text) const {
        const auto found = Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Goes through the tree's current item, as a click would, and leaves the page switch to the
    // frame. The ASSERT leaves this helper alone: after a failed lookup the calling test still
    // runs on with the page it had.
    void Select(const char* text) {
        QTreeWidgetItem* item = Item(QString::fromUtf8(text));
        ASSERT_NE(item, nullptr) << text;
        Tree()->setCurrentItem(item);
    }

    // Returns the visible pages in slot order, so a correct switch gives exactly one. Page()
    // builds a page that does not exist yet, so after this call each slot of kSlots is built;
    // tests about late building must use Built() instead.
    std::vector<CPageBase*> VisiblePages() const {
        std::vector<CPageBase*> visible;
        for (int slot : kSlots) {
            if (Host()->Page(slot)->isVisible()) {
                visible.push_back(Host()->Page(slot));
            }
        }
        return visible;
    }

    // Members are destroyed in reverse order, so the recorder also outlives the frame and can take
    // boxes shown while it closes down.
    MessageRecorder messages_;  // before the frame: pages may show boxes while starting
    CMainFrame frame_;
};

TEST_F(MainWindowTest, StartsWithCaptionWelcomeLineAndTheDevicePage) {
    EXPECT_EQ(frame_.windowTitle(), QStringLiteral("Lumarc Soft V1.1.04"));
    EXPECT_TRUE(frame_.Log()->toPlainText().startsWith(QStringLiteral("Welcome to use Lumarc.\n")));

    // The device page is built at start; every other slot holds its page once asked for.
    QStringList built;
    // This search has to come before the loops below, since it sees just the pages that exist so
    // far and Page() would add the rest.
    for (CPageBase* page : Host()->findChildren<CPageBase*>()) {
        built << page->objectName();
    }
    EXPECT_EQ(built, QStringList{"page0"});
    for (int slot : kSlots) {
        // Each page scrolls in its own area of the host.
        CPageBase* page = Host()->Page(slot);
        ASSERT_NE(page, nullptr) << slot;
        EXPECT_EQ(Host()->PageScroll(slot)->widget(), page);
        EXPECT_EQ(Host()->PageScroll(slot)->parentWidget(), Host());
    }
    // Walks the whole slot range, gaps included: slot 1 is not in kSlots, so `used` is false and
    // Page(1) must be null.
    for (int slot = 0; slot < kPageSlotCount; ++slot) {
        const bool used = std::find(std::begin(kSlots), std::end(kSlots), slot) != std::end(kSlots);
        EXPECT_EQ(Host()->Page(slot) != nullptr, used) << "slot " << slot;
    }
    // By now the loops above have built the other pages, so this also shows that building a page
    // neither makes it current nor makes it visible.
    EXPECT_EQ(Host()->CurrentSlot(), 0);
    EXPECT_EQ(VisiblePages(), std::vector<CPageBase*>{Host()->Page(0)});
}

TEST_F(MainWindowTest, PagesAreBuiltFromTheirTemplateSizes) {
    // Width comes first, then height. Slot 0 is the one entry of kSlots left out of the table.
    const std::pair<int, QSize> sizes[] = {{2, {571, 362}}, {3, {313, 275}}, {4, {560, 360}},
                                           {5, {577, 350}}, {6, {560, 360}}, {9, {505, 310}},
                                           {12, {375, 301}}};
    for (const auto& [slot, dlu] : sizes) {
        CPageBase* page = Host()->Page(slot);
        EXPECT_EQ(page->SizeDlu(), dlu) << "slot " << slot;
        EXPECT_NE(page->layout(), nullptr) << "slot " << slot;
    }
}

TEST_F(MainWindowTest, TreeHoldsGroupsAndItemsInOrder) {
    struct Row {
        const char* group;
        QStringList items;
        bool expanded;
    };
    const Row rows[] = {
        {"设备配置", {"DeviceSet"}, true},
        {"卡片操作",
         {"Ultralight", "MIFARE One", "ISO14443-4", "ISO15693", "ISO7816", "ID Card"},
         false},
        {"常用工具", {"DES/3DES"}, false},
    };
    // Must be an ASSERT: with fewer groups topLevelItem() would return null and the loop would
    // dereference it.
    ASSERT_EQ(Tree()->topLevelItemCount(), 3);
    for (int g = 0; g < 3; ++g) {
        QTreeWidgetItem* group = Tree()->topLevelItem(g);
        EXPECT_EQ(group->text(0), QString::fromUtf8(rows[g].group));
        EXPECT_EQ(group->isExpanded(), rows[g].expanded) << rows[g].group;
        QStringList items;
        for (int i = 0; i < group->childCount(); ++i) {
            items << group->child(i)->text(0);
            // Every item names a page of the table.
            EXPECT_GE(Host()->SlotOfText(group->child(i)->text(0)), 0);
        }
        // Comparing whole lists catches a missing, extra or reordered item in one check.
        EXPECT_EQ(items, rows[g].items);
    }
    // The device page is shown at start although no tree item is selected, so the tree's selection
    // cannot be used to tell the current page.
    EXPECT_TRUE(Tree()->selectedItems().isEmpty());
    EXPECT_EQ(Tree()->iconSize(), QSize(24, 24));
    EXPECT_EQ(Tree()->visualItemRect(Tree()->topLevelItem(0)).height(), kTreeRowHeight);
    EXPECT_FALSE(Tree()->topLevelItem(0)->icon(0).isNull());
}

TEST_F(MainWindowTest, AllFourteenTreeImagesAre24Pixels) {
    for (int i = 0; i < kTreeImageCount; ++i) {
        const QIcon icon = TreeImage(i);
        ASSERT_FALSE(icon.isNull()) << "image " << i;
        // value(0) gives an invalid size when the icon lists none, so an icon without sizes fails
        // here instead of reading past the list.
        EXPECT_EQ(icon.availableSizes().value(0), QSize(24, 24)) << "image " << i;
    }
}

// The largest difference of one channel between two images of one size, both premultiplied as
// a pixmap stores them: a pixmap cannot hold a translucent pixel's colour exactly, and the
// round trip back to straight alpha may move a channel by one unit.
int LargestChannelDifference(const QImage& a, const QImage& b) {
    // Both images are brought to the same format before comparing. Premultiplying turns a fully
    // transparent pixel into all zeros, so red 200 at alpha 0 and red 0 at alpha 0 count as equal.
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pa.size() != pb.size()) {
        // One more than the largest possible channel difference of 255, so images of different
        // size fail any tolerance a caller may choose.
        return 256;
    }
    int largest = 0;
    for (int y = 0; y < pa.height(); ++y) {
        for (int x = 0; x < pa.width(); ++x) {
            const QRgb p = pa.pixel(x, y);
            const QRgb q = pb.pixel(x, y);
            // Keeps a running maximum over alpha, red, green and blue. Pixels (255, 10, 20, 30)
            // and (255, 10, 22, 30) give 2, which is already above the limit of 1 used below.
            largest =
                std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                          std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

TEST_F(MainWindowTest, WindowIconIsTheProgramIconAtEveryHicolorSize) {
    const QIcon icon = frame_.windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        // Each size is drawn from its own file, read only now.
        const QImage file(QStringLiteral(":/icons/hicolor/%1x%1/apps/lumarc.png").arg(size));
        // Stops the test for a missing file, so that it is reported as such and not as a colour
        // difference of 256.
        ASSERT_FALSE(file.isNull()) << size;
        EXPECT_LE(LargestChannelDifference(icon.pixmap(size, size).toImage(), file), 1) << size;
    }
    // Between sizes, the next larger file scaled down; the disabled look is still drawn.
    EXPECT_EQ(icon.pixmap(20, 20).size(), QSize(20, 20));
    EXPECT_FALSE(icon.pixmap(QSize(32, 32), QIcon::Disabled).isNull());
}

TEST_F(MainWindowTest, SelectingItemsSwitchesPagesAndGroupsChangeNothing) {
    // The rows run in order on one frame, and each builds on the slot left by the row before. A
    // group keeps that slot: "常用工具" follows "DES/3DES" and stays at 9, "设备配置" follows "ID Card"
    // and stays at 12. The repeated "MIFARE One" checks that selecting the current item again
    // changes nothing.
    const std::pair<const char*, int> items[] = {
        {"DES/3DES", 9}, {"常用工具", 9},   {"MIFARE One", 2}, {"MIFARE One", 2},
        {"卡片操作", 2}, {"Ultralight", 3}, {"ISO14443-4", 4}, {"ISO15693", 5},
        {"ISO7816", 6},  {"ID Card", 12},   {"设备配置", 12},  {"DeviceSet", 0},
    };
    for (const auto& [text, slot] : items) {
        SCOPED_TRACE(text);
        Select(text);
        EXPECT_EQ(Host()->CurrentSlot(), slot);
        EXPECT_EQ(VisiblePages(), std::vector<CPageBase*>{Host()->Page(slot)});
    }
}

TEST_F(MainWindowTest, TextTypedIntoAPageSurvivesASwitch) {
    // Page(2) builds the page before it is first shown, and the page owns the box as its parent.
    // Had a switch destroyed or rebuilt the page, the box and its text would be gone.
    auto* box = new QLineEdit(Host()->Page(2));
    box->setObjectName(QStringLiteral("probe"));
    Select("MIFARE One");
    box->setFocus();
    box->insert(QStringLiteral("A0A1A2A3A4A5"));
    Select("DES/3DES");
    // The box was not hidden itself; it reports invisible because the page above it is hidden.
    EXPECT_FALSE(box->isVisible());
    Select("MIFARE One");
    EXPECT_EQ(box->text(), QStringLiteral("A0A1A2A3A4A5"));
}

// The start height follows the screen; the console's test main pins the offscreen platform, whose
// one screen is the same on every machine.
TEST_F(MainWindowTest, SplittersStartAtTheirSizes) {
    // The outer splitter puts the tree on the left, and the inner one stacks the page host above
    // the log.
    EXPECT_EQ(frame_.OuterSplitter()->orientation(), Qt::Horizontal);
    EXPECT_EQ(frame_.InnerSplitter()->orientation(), Qt::Vertical);
    EXPECT_EQ(frame_.OuterSplitter()->sizes().value(0), 180);
    EXPECT_EQ(frame_.OuterSplitter()->widget(0), frame_.TreeView());
    EXPECT_EQ(frame_.InnerSplitter()->widget(0), Host());
    EXPECT_EQ(frame_.InnerSplitter()->widget(1), frame_.Log());
    const QList<int> inner = frame_.InnerSplitter()->sizes();
    // The page host starts 600 tall; the log takes the rest.
    EXPECT_EQ(inner.value(0), 600);
    // No fixed number here, because the log's share depends on the frame height, which follows the
    // screen.
    EXPECT_GT(inner.value(1), 0);
}

TEST_F(MainWindowTest, MenusStatusBarAndAboutBox) {
    QStringList menus;
    for (QAction* action : frame_.menuBar()->actions()) {
        menus << action->text();
    }
    EXPECT_EQ(menus, (QStringList{"&File", "&View", "&Log", "&Card", "&Help"}));
    EXPECT_EQ(frame_.findChild<QAction*>(QStringLiteral("actionExit"))->text(),
              QStringLiteral("E&xit"));
    EXPECT_EQ(frame_.findChild<QAction*>(QStringLiteral("actionAbout"))->text(),
              QStringLiteral("&About LumarcSoft..."));

    EXPECT_EQ(frame_.statusBar()->currentMessage(), QStringLiteral("Ready"));
    // A plain QStatusBar has an empty current message after clearMessage(), so the text "Ready"
    // must be put back by the frame whenever a temporary prompt ends.
    frame_.statusBar()->showMessage(QStringLiteral("a menu prompt"));
    frame_.statusBar()->clearMessage();
    EXPECT_EQ(frame_.statusBar()->currentMessage(), QStringLiteral("Ready"));
    // Lock-key indicators that could not follow the keys are gone.
    for (const char* name : {"indicatorCAP", "indicatorNUM", "indicatorSCRL"}) {
        EXPECT_EQ(frame_.statusBar()->findChild<QLabel*>(QString::fromLatin1(name)), nullptr);
    }

    // The dialog is examined without exec(), which would block the test. Being a local, it is
    // destroyed before the frame that is its parent.
    CAboutDlg about(&frame_);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About LumarcSoft"));
    auto* ok = about.findChild<QPushButton*>(QStringLiteral("aboutOk"));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
}

TEST_F(MainWindowTest, F6MovesTheFocusFromPaneToPane) {
    // The page pane: its first control that takes the keyboard, whatever the page holds.
    QWidget* page = Host()->CurrentPage();
    auto* probe = new QLineEdit(page);
    // A child added to a page that is already visible stays hidden until shown, and a hidden
    // control cannot take the focus.
    probe->show();
    // Qt reports a focus widget just for the active window, so without this the ASSERT below would
    // see null.
    QApplication::setActiveWindow(&frame_);
    Tree()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Tree());

    // One walk with the focus carried from step to step: from the tree F6 goes to the page, the
    // log and back to the tree, then Shift+F6 goes to the log and the page. Reordering the rows
    // changes what each one expects.
    const std::pair<Qt::KeyboardModifiers, QWidget*> steps[] = {
        {Qt::NoModifier, page},    {Qt::NoModifier, frame_.Log()},
        {Qt::NoModifier, Tree()},  {Qt::ShiftModifier, frame_.Log()},
        {Qt::ShiftModifier, page},
    };
    for (const auto& [modifiers, expected] : steps) {
        // The key goes to whichever widget has the focus, so this also fails if a pane, such as
        // the log's text box, swallows F6 itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, modifiers);
        QWidget* focus = QApplication::focusWidget();
        if (expected == page) {
            // The focus lands on a control inside the page, not on the page widget, hence the
            // ancestor test instead of equality.
            EXPECT_TRUE(focus != nullptr && page->isAncestorOf(focus));
        } else {
            EXPECT_EQ(focus, expected) << expected->metaObject()->className();
        }
    }
}

TEST_F(MainWindowTest, ClosingAfterTheLogChangedAsksNothing) {
    frame_.Log()->appendPlainText(QStringLiteral("operator typed this"));
    // The event starts out accepted and is delivered at once by sendEvent(), so a false result
    // below would mean that the frame refused to close.
    QCloseEvent close;
    QApplication::sendEvent(&frame_, &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_TRUE(messages_.Messages().empty());
}

TEST_F(MainWindowTest, ScreenshotOfTheMainWindow) {
    const QString path = QDir(QStringLiteral(LUMARC_SCREENSHOT_DIR))
                             .filePath(QStringLiteral("console-main-window.png"));
    // Removes the picture of an earlier run, which could otherwise pass the checks below even if
    // nothing was written.
    QFile::remove(path);
    ASSERT_TRUE(SaveScreenshot(&frame_, path)) << path.toStdString();
    const QImage image(path);
    EXPECT_EQ(image.size(), frame_.size());
}

struct HeightCase {
    int screen;
    int fullClient;
    int height;
};

TEST(FrameHeight, FollowsTheScreen) {
    // The heights follow one rule. Above a screen height of 800 the result is 800; from 800 down
    // it is 800 minus half of (screen - fullClient), rounded down. For 768 and 705 the difference
    // is 63, half is 31, giving 769; with 704 it is 64, then 32, giving 768. The rows 801 and 800
    // pin the boundary.
    const HeightCase cases[] = {
        {1080, 1017, 800}, {801, 740, 800}, {800, 740, 770}, {768, 705, 769},
        {768, 704, 768},   {600, 560, 780}, {768, 768, 800}, {480, 420, 770},
    };
    for (const HeightCase& c : cases) {
        EXPECT_EQ(FrameHeight(c.screen, c.fullClient), c.height)
            << c.screen << " / " << c.fullClient;
    }
}

// Only the device page is built at start; the others are built when first shown, hidden until
// then, under their usual names.
TEST_F(MainWindowTest, PagesAreBuiltWhenFirstShown) {
    for (int slot : kSlots) {
        // Asks Built() and not Page(), because Page() would build the very page whose absence is
        // checked.
        EXPECT_EQ(Host()->Built(slot), slot == 0) << "slot " << slot;
    }
    Select("ISO15693");
    EXPECT_TRUE(Host()->Built(5));
    // Showing slot 5 must not build its neighbours along the way.
    EXPECT_FALSE(Host()->Built(2));
    EXPECT_EQ(Host()->CurrentSlot(), 5);
    EXPECT_EQ(Host()->CurrentPage()->objectName(), QStringLiteral("page5"));
    EXPECT_TRUE(Host()->CurrentPage()->isVisible());
    EXPECT_TRUE(Host()->Page(0)->isHidden());
}

TEST_F(MainWindowTest, LogMenuAndFramesViewOffByDefault) {
    QStringList actions;
    for (QAction* action : frame_.findChild<QMenu*>(QStringLiteral("menuLog"))->actions()) {
        actions << action->objectName();
    }
    // A separator in the menu would add an empty name to the list, so this also fixes that the
    // four actions stand without one.
    EXPECT_EQ(actions, (QStringList{"actionSaveLog", "actionCopyLog", "actionClearLog",
                                    "actionLogErrorsOnly"}));
    auto* frames = frame_.findChild<QAction*>(QStringLiteral("actionFrames"));
    ASSERT_NE(frames, nullptr);
    EXPECT_TRUE(frames->isCheckable());
    EXPECT_FALSE(frames->isChecked());
    EXPECT_TRUE(frame_.FramesDock()->isHidden());
    // Triggering the checkable action toggles it on, which must bring up the dock that was hidden
    // until now.
    frames->trigger();
    EXPECT_TRUE(frame_.FramesDock()->isVisible());
    QCoreApplication::processEvents();  // the view, built on first show, is shown with it
    EXPECT_TRUE(frame_.FramesDock()->View()->isVisible());
    EXPECT_EQ(frame_.FramesDock()->widget(), frame_.FramesDock()->View());
}

}  // namespace
