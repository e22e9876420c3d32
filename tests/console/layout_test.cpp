// The layout builder and the shared page look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "shell/dialog_layout.h"
#include "shell/page_base.h"

namespace {

// Builds a page from one table of control rows and checks the widgets, radio groups, colours,
// fonts and resizing that come out of it. The page tests each make a fresh host and TablePage, so
// no state passes between them. Positions and sizes in the table are dialog units, which the
// page's units turn into pixels, and the tests compute the expected rectangles from the same
// numbers. Ids tie the rows to the Control lookups, so a changed row also needs a change in the
// tests that name its id or numbers.
constexpr ControlSpec kTable[] = {
    {1019, Ctl::GroupBox, "Frame", 7, 7, 200, 120},
    {-1, Ctl::Static, "UID", 35, 27, 85, 8, style::Right},
    {1023, Ctl::Edit, nullptr, 36, 39, 80, 14, style::ReadOnly},
    {1020, Ctl::DefButton, "SearchCard", 36, 62, 80, 14},
    {1025, Ctl::Button, "LockPage", 36, 80, 80, 14, style::Hidden | style::Disabled},
    {1030, Ctl::Radio, "Key A", 130, 20, 40, 10, style::Group},
    {1031, Ctl::Radio, "Key B", 130, 32, 40, 10},
    {1032, Ctl::Radio, "Other A", 130, 50, 40, 10, style::Group},
    {1033, Ctl::Radio, "Other B", 130, 62, 40, 10},
    {1040, Ctl::DropList, nullptr, 130, 80, 48, 77},
    {1041, Ctl::Edit, "multi", 10, 100, 100, 20, style::Multiline, "dataBox"},
    {1042, Ctl::ListView, nullptr, 120, 100, 80, 20},
    {1043, Ctl::Edit, nullptr, 10, 125, 40, 12, style::Uppercase},
};

// Declare a page after its host: locals die in reverse order, so the page goes before a parent
// that would delete its children.
class TablePage : public CPageBase {
  public:
    // The lowest row ends at 125 + 12 = 137 units and the frame at 7 + 200 = 207 across, so 220 by
    // 140 holds them all.
    explicit TablePage(QWidget* host) : CPageBase(host, QStringLiteral("Table"), QSize(220, 140)) {
        BuildTable(kTable);
    }
};

TEST(DialogUnits, ConvertWithTheFontsAverageWidthAndHeight) {
    const DialogUnits units = DialogUnits::ForFont(PageFont());
    ASSERT_GT(units.baseX, 0);
    ASSERT_GT(units.baseY, 0);
    // Four horizontal units make one baseX and eight vertical units one baseY, so 40 by 80 units
    // come to ten of each.
    EXPECT_EQ(units.ToPixels(4, 8, 40, 80),
              QRect(units.baseX, units.baseY, 10 * units.baseX, 10 * units.baseY));
    // Rounded to the nearest pixel, like the dialog manager.
    DialogUnits seven{7, 15};
    // X scales by baseX / 4, here 1 * 7 / 4, and Y by baseY / 8, as in 3 * 15 / 8.
    EXPECT_EQ(seven.X(1), 2);  // 1.75
    EXPECT_EQ(seven.X(2), 4);  // 3.5 rounds up
    EXPECT_EQ(seven.Y(3), 6);  // 5.625
    EXPECT_EQ(seven.Y(4), 8);  // 7.5 rounds up
}

TEST(Builder, MakesNamedWidgetsAtTheirPlaces) {
    QWidget host;
    TablePage page(&host);
    const DialogUnits& u = page.Units();

    EXPECT_EQ(page.size(), u.ToPixels(QSize(220, 140)));
    // A page starts hidden, so tests that need it on screen call show on it themselves.
    EXPECT_TRUE(page.isHidden());
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Table"));

    auto* uid = page.findChild<QLineEdit*>(QStringLiteral("idc_1023"));
    ASSERT_NE(uid, nullptr);
    EXPECT_EQ(uid, page.Control<QLineEdit>(1023));
    EXPECT_EQ(uid->geometry(), u.ToPixels(36, 39, 80, 14));
    EXPECT_TRUE(uid->isReadOnly());

    auto* search = page.Control<QPushButton>(1020);
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isDefault());
    EXPECT_EQ(search->text(), QStringLiteral("SearchCard"));

    auto* lock = page.Control<QPushButton>(1025);
    ASSERT_NE(lock, nullptr);
    // isHidden reads the widget's own flag, so this tests the Hidden style and not merely that the
    // page is off screen.
    EXPECT_TRUE(lock->isHidden());
    EXPECT_FALSE(lock->isEnabled());

    // Found by type alone, which works because the table has a single Static row; a second one
    // could be returned instead.
    auto* label = page.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("UID"));
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);

    auto* combo = page.Control<QComboBox>(1040);
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    // Only the corner is compared, so the size passed here does not matter.
    EXPECT_EQ(combo->geometry().topLeft(), u.ToPixels(130, 80, 0, 0).topLeft());
    EXPECT_LT(combo->height(), u.Y(77));  // the table height is that of the open list

    // The last field of row 1041 becomes the object name, in place of the idc_ plus id form seen
    // on 1023.
    EXPECT_NE(page.findChild<QPlainTextEdit*>(QStringLiteral("dataBox")), nullptr);
    EXPECT_NE(page.Control<QTreeWidget>(1042), nullptr);
    // Every row counts, including the label with id -1 and the hidden button.
    EXPECT_EQ(page.Controls().All().size(), std::size(kTable));
}

TEST(Builder, GroupBoxesStayBeneathTheirControls) {
    QWidget host;
    TablePage page(&host);
    // childAt passes over hidden widgets, so the page and its host must be shown first.
    page.show();
    host.resize(page.size());
    host.show();
    auto* uid = page.Control<QLineEdit>(1023);
    const QPoint inside = uid->geometry().center();
    // The frame is the first row and covers this point too; if it were stacked above the edit,
    // childAt would return the frame.
    EXPECT_EQ(page.childAt(inside), uid);
}

TEST(Builder, RadiosAreExclusiveWithinTheirGroupOnly) {
    QWidget host;
    TablePage page(&host);
    // Each row with style::Group opens a group that runs up to the next such row: 1030 with 1031,
    // and 1032 with 1033.
    ASSERT_EQ(page.Controls().RadioGroups().size(), 2u);
    auto* keyA = page.Control<QRadioButton>(1030);
    auto* keyB = page.Control<QRadioButton>(1031);
    auto* otherA = page.Control<QRadioButton>(1032);
    keyA->setChecked(true);
    // Qt makes sibling radio buttons exclusive by default, so without separate groups this would
    // uncheck Key A.
    otherA->setChecked(true);
    EXPECT_TRUE(keyA->isChecked());
    keyB->click();
    EXPECT_FALSE(keyA->isChecked());
    EXPECT_TRUE(otherA->isChecked());
}

TEST(Builder, UppercaseEditRaisesTypedLetters) {
    QWidget host;
    TablePage page(&host);
    auto* edit = page.Control<QLineEdit>(1043);
    // Inserts at the cursor instead of replacing the text; the digits come through unchanged.
    edit->insert(QStringLiteral("ab12"));
    EXPECT_EQ(edit->text(), QStringLiteral("AB12"));
}

TEST(PageLook, TextColourOnWhiteWhileEditsAndButtonsKeepTheirs) {
    QWidget host;
    TablePage page(&host);
    const QColor teal(41, 101, 132);
    EXPECT_EQ(page.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(page.palette().color(QPalette::WindowText), teal);
    EXPECT_TRUE(page.autoFillBackground());
    EXPECT_EQ(page.findChild<QLabel*>()->palette().color(QPalette::WindowText), teal);
    EXPECT_EQ(page.Control<QGroupBox>(1019)->palette().color(QPalette::WindowText), teal);

    // Edits and buttons are compared with the application's palette and not with fixed colours, so
    // the test holds under any theme.
    const QPalette standard = QApplication::palette();
    auto* edit = page.Control<QLineEdit>(1023);
    EXPECT_EQ(edit->palette().color(QPalette::Text), standard.color(QPalette::Text));
    EXPECT_EQ(edit->palette().color(QPalette::Base), standard.color(QPalette::Base));
    auto* button = page.Control<QPushButton>(1020);
    EXPECT_EQ(button->palette().color(QPalette::ButtonText), standard.color(QPalette::ButtonText));
    EXPECT_EQ(button->palette().color(QPalette::Button), standard.color(QPalette::Button));
}

// The design's 10 point, on the page and every control it builds.
TEST(PageLook, ControlsTakeThePagesTenPointFont) {
    QWidget host;
    TablePage page(&host);
    EXPECT_EQ(page.font().pointSize(), 10);
    for (QWidget* control : page.Controls().All()) {
        EXPECT_EQ(control->font(), page.font()) << control->objectName().toStdString();
    }
}

// Where `widget` sits relative to `other`: -1 left of / above, 1 right of / below, 0 overlapping.
int Side(int aStart, int aEnd, int bStart, int bEnd) {
    // The ends are exclusive, so ranges that only touch count as apart: 0 to 10 against 10 to 20
    // gives -1.
    if (aEnd <= bStart) {
        return -1;
    }
    if (bEnd <= aStart) {
        return 1;
    }
    return 0;
}

TEST(GridLayout, KeepsTheTemplatesArrangementAtEverySize) {
    QWidget host;
    TablePage page(&host);
    // Taken before ArrangeControls, while the widgets still sit at their table positions; these
    // rectangles are the reference for every size below.
    std::vector<std::pair<QWidget*, QRect>> design;
    for (QWidget* widget : page.Controls().All()) {
        design.emplace_back(widget, widget->geometry());
    }
    page.ArrangeControls();
    // Three times the design size leaves room for the largest page tried, which is twice the
    // design.
    host.resize(page.DesignSize() * 3);
    host.show();
    const QSize minimum = page.minimumSizeHint();
    EXPECT_LE(minimum.width(), page.DesignSize().width());
    EXPECT_GT(minimum.width(), page.DesignSize().width() / 2);

    for (const QSize size : {minimum, page.DesignSize(), page.DesignSize() * 2}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        page.resize(size);
        page.show();
        // Lets pending layout work finish, so that the geometry read below belongs to the new
        // size.
        QApplication::processEvents();
        for (const auto& [a, aRect] : design) {
            // Group boxes overlap the controls they frame by design, and a hidden control has no
            // place to check.
            if (a->isHidden() || qobject_cast<QGroupBox*>(a) != nullptr) {
                continue;
            }
            const QRect now = a->geometry();
            EXPECT_TRUE(page.rect().contains(now)) << a->objectName().toStdString();
            EXPECT_GE(now.width(), a->minimumSizeHint().width()) << a->objectName().toStdString();
            for (const auto& [b, bRect] : design) {
                if (b == a || b->isHidden() || qobject_cast<QGroupBox*>(b) != nullptr) {
                    continue;
                }
                // Whatever was left of, right of, above or below a neighbour stays so.
                const int h = Side(aRect.left(), aRect.x() + aRect.width(), bRect.left(),
                                   bRect.x() + bRect.width());
                const int v = Side(aRect.top(), aRect.y() + aRect.height(), bRect.top(),
                                   bRect.y() + bRect.height());
                const QRect other = b->geometry();
                // The horizontal relation decides first, and the vertical one counts only when the
                // columns overlap. Key A starts at 130, past the UID edit's end at 116, so only
                // left and right matter there; the UID label and that edit share columns, so the
                // label must stay above. A pair overlapping on both axes is not compared.
                if (h != 0) {
                    EXPECT_EQ(Side(now.left(), now.x() + now.width(), other.left(),
                                   other.x() + other.width()),
                              h)
                        << a->objectName().toStdString() << " / " << b->objectName().toStdString();
                } else if (v != 0) {
                    EXPECT_EQ(Side(now.top(), now.y() + now.height(), other.top(),
                                   other.y() + other.height()),
                              v)
                        << a->objectName().toStdString() << " / " << b->objectName().toStdString();
                }
            }
            // Controls stay inside the frame that held them in the template.
            auto* frame = page.Control<QGroupBox>(1019);
            // Tested on the design rectangle, which leaves out edit 1043: it runs from 125 to 137
            // while the frame ends at 127.
            if (page.Units().ToPixels(7, 7, 200, 120).contains(aRect)) {
                EXPECT_TRUE(frame->geometry().contains(now)) << a->objectName().toStdString();
            }
        }
    }
    // Twice the room: the boxes take the width, the list and the multi-line edit the height.
    auto* edit = page.Control<QLineEdit>(1023);
    EXPECT_GT(edit->width(), page.Units().X(80) * 3 / 2);
    auto* list = page.Control<QTreeWidget>(1042);
    EXPECT_GT(list->height(), page.Units().Y(20) * 3 / 2);
}

}  // namespace
