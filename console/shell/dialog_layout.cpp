/*
 * Turns control tables into placed widgets, and that placement into a grid that reflows.
 * BuildControls scales each entry through DialogUnits, creates its widget with MakeWidget and
 * gives it a pixel geometry. ArrangeInGrid later reads those geometries back as the template, so
 * it has to run after the controls are placed and before anything else moves them. It merges their
 * edges into grid lines, maps each rectangle to a span of cells and leaves the positions to the
 * layout from then on.
 */
#include "dialog_layout.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QValidator>

namespace {

// Rounds to the nearest integer, halves away from zero: 7 * 6 / 4 gives (42 + 2) / 4 = 11, and -7
// gives -11. The product is 64 bits wide, so it cannot overflow before the division. The
// denominator must be positive.
int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : (product - half) / denominator);
}

// Right wins when both flags are set.
Qt::Alignment TextAlignment(unsigned flags) {
    if (flags & style::Right) {
        return Qt::AlignRight;
    }
    if (flags & style::Center) {
        return Qt::AlignHCenter;
    }
    return Qt::AlignLeft;
}

class UpperCaseValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // Rewrites the text in place and accepts everything, so it changes case but bars no character.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

QWidget* MakeWidget(QWidget* parent, const ControlSpec& spec, const QString& text) {
    const unsigned f = spec.flags;
    switch (spec.kind) {
        case Ctl::Static: {
            auto* label = new QLabel(text, parent);
            label->setAlignment(TextAlignment(f) | Qt::AlignTop);
            label->setWordWrap(!(f & style::NoWrap));
            if (f & style::Sunken) {
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            }
            return label;
        }
        case Ctl::Picture: {
            auto* label = new QLabel(parent);
            label->setAlignment(Qt::AlignCenter);
            if (f & style::Sunken) {
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            }
            return label;
        }
        case Ctl::GroupBox:
            return new QGroupBox(text, parent);
        case Ctl::Edit: {
            if (f & style::Multiline) {
                auto* edit = new QPlainTextEdit(text, parent);
                edit->setReadOnly(f & style::ReadOnly);
                edit->setLineWrapMode((f & style::HScroll) ? QPlainTextEdit::NoWrap
                                                           : QPlainTextEdit::WidgetWidth);
                edit->setVerticalScrollBarPolicy((f & style::VScroll) ? Qt::ScrollBarAlwaysOn
                                                                      : Qt::ScrollBarAsNeeded);
                // Tab moves on to the next control instead of being typed into the text.
                edit->setTabChangesFocus(true);
                return edit;
            }
            auto* edit = new QLineEdit(text, parent);
            edit->setReadOnly(f & style::ReadOnly);
            edit->setAlignment(TextAlignment(f) | Qt::AlignVCenter);
            if (f & style::Password) {
                edit->setEchoMode(QLineEdit::Password);
            }
            if (f & style::Uppercase) {
                edit->setValidator(new UpperCaseValidator(edit));
            }
            return edit;
        }
        case Ctl::Button:
        case Ctl::DefButton: {
            auto* button = new QPushButton(text, parent);
            // In a dialog, an auto-default button takes over the Enter key while it has the focus;
            // with this off, Enter stays with the DefButton.
            button->setAutoDefault(false);
            button->setDefault(spec.kind == Ctl::DefButton);
            return button;
        }
        case Ctl::CheckBox:
            return new QCheckBox(text, parent);
        case Ctl::Radio:
            return new QRadioButton(text, parent);
        case Ctl::DropList:
        case Ctl::DropCombo: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(spec.kind == Ctl::DropCombo);
            if (combo->isEditable()) {
                // Otherwise Enter in the edit field would add the typed text to the list.
                combo->setInsertPolicy(QComboBox::NoInsert);
            }
            return combo;
        }
        case Ctl::ListBox: {
            auto* list = new QListWidget(parent);
            list->setSortingEnabled(f & style::Sort);
            if (f & style::VScroll) {
                list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            }
            return list;
        }
        case Ctl::ListView: {
            auto* view = new QTreeWidget(parent);
            view->setRootIsDecorated(false);
            view->setItemsExpandable(false);
            view->setUniformRowHeights(true);
            view->setAllColumnsShowFocus(true);
            view->setSelectionBehavior(QAbstractItemView::SelectRows);
            view->setSelectionMode(QAbstractItemView::SingleSelection);
            view->header()->setSectionsMovable(false);
            view->header()->setStretchLastSection(false);
            return view;
        }
    }
    // Every Ctl value returns above; this keeps the result non-null for a number outside the
    // enumeration.
    return new QWidget(parent);
}

// Template edges closer than this (pixels) are one grid line, so that rounding from dialog units
// makes no rows of a pixel.
constexpr int kEdgeTolerance = 1;

// Returns ascending grid lines. Each edge is compared with the last line kept, not with the edge
// before it, so a run of close edges cannot collapse into one: 10, 11, 12 gives 10 and 12.
std::vector<int> MergeEdges(std::vector<int> edges) {
    std::sort(edges.begin(), edges.end());
    std::vector<int> lines;
    for (int edge : edges) {
        if (lines.empty() || edge - lines.back() > kEdgeTolerance) {
            lines.push_back(edge);
        }
    }
    return lines;
}

// Index of the closest line; on a tie the lower index stays, as the comparison is strict. The list
// must not be empty, since index 0 is the starting answer.
int NearestLine(const std::vector<int>& lines, int edge) {
    int best = 0;
    for (int i = 1; i < static_cast<int>(lines.size()); ++i) {
        if (std::abs(lines[static_cast<std::size_t>(i)] - edge) <
            std::abs(lines[static_cast<std::size_t>(best)] - edge)) {
            best = i;
        }
    }
    return best;
}

// First and one-past-last grid line of the span [from, to].
std::pair<int, int> Span(const std::vector<int>& lines, int from, int to) {
    int first = NearestLine(lines, from);
    int last = NearestLine(lines, to);
    if (last <= first) {
        last = first + 1;
        if (last >= static_cast<int>(lines.size())) {
            first = last - 2;
            last = first + 1;
        }
    }
    return {first, last};
}

// isHidden, not isVisible: before the page is shown none of its children is visible, but only a
// hidden one should lose its claim to growing rows. Frames never claim height; the controls inside
// them do.
bool WantsHeight(const QWidget* widget) {
    return qobject_cast<const QGroupBox*>(widget) == nullptr && !widget->isHidden() &&
           (widget->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag);
}

// True for a group box that has child widgets but no layout. Such a box reports no size for its
// children, so without a minimum the grid could shrink it and cut them off. A frame drawn around
// sibling controls has no children and does not count.
bool PlacesChildrenByHand(const QWidget* widget) {
    return qobject_cast<const QGroupBox*>(widget) != nullptr && widget->layout() == nullptr &&
           widget->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace

// Measures maxLength letters "D", a wide hex digit, so any hex value fits. Check the limit first:
// an edit without one would be measured at 32767 characters.
int FullWidth(const QLineEdit& edit) {
    // Frame, text margins and the cursor: what QLineEdit adds around its text.
    constexpr int kAround = 12;
    const QMargins margins = edit.textMargins();
    return edit.fontMetrics().horizontalAdvance(QString(edit.maxLength(), QLatin1Char('D'))) +
           margins.left() + margins.right() + kAround;
}

void ArrangeInGrid(QWidget* container, QSize designSize, double minimumScale) {
    // A second call changes nothing, and a page that brings its own layout keeps it.
    if (container->layout() != nullptr) {
        return;
    }
    struct Item {
        QWidget* widget;
        QRect rect;
    };
    std::vector<Item> items;
    // The template's outer edges are always lines, so the margins around the controls become cells
    // too and survive the reflow.
    std::vector<int> xs{0, designSize.width()};
    std::vector<int> ys{0, designSize.height()};
    for (QObject* child : container->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Skips children that are not widgets, such as the button groups BuildControls parents to
        // the page, and separate windows, which have no place in the grid.
        if (widget == nullptr || widget->isWindow()) {
            continue;
        }
        QRect rect = widget->geometry();
        // A text that needs more height than the template gave it takes it below, so it does
        // not push apart the rows of the controls beside it. One-line boxes are held to the
        // template's height instead (below).
        if (qobject_cast<QLineEdit*>(widget) == nullptr && !WantsHeight(widget) &&
            qobject_cast<QGroupBox*>(widget) == nullptr) {
            rect.setHeight(std::max(rect.height(), widget->sizeHint().height()));
        }
        items.push_back({widget, rect});
        xs.push_back(rect.x());
        // x + width, not right(), which is one pixel less in QRect: a control at 10 with width 40
        // ends at 50, the same line on which its neighbour starts.
        xs.push_back(rect.x() + rect.width());
        ys.push_back(rect.y());
        ys.push_back(rect.y() + rect.height());
    }
    const std::vector<int> columns = MergeEdges(std::move(xs));
    const std::vector<int> rows = MergeEdges(std::move(ys));
    const int columnCount = static_cast<int>(columns.size()) - 1;
    const int rowCount = static_cast<int>(rows.size()) - 1;

    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // A column 100 pixels wide in the template may shrink to 65 at a scale of 0.65. The stretch of
    // 100 shares out the width by template proportion, so a column of 200 grows twice as fast.
    for (int c = 0; c < columnCount; ++c) {
        const int width =
            columns[static_cast<std::size_t>(c) + 1] - columns[static_cast<std::size_t>(c)];
        grid->setColumnMinimumWidth(c, static_cast<int>(std::lround(width * minimumScale)));
        grid->setColumnStretch(c, width);
    }
    for (int r = 0; r < rowCount; ++r) {
        const int height =
            rows[static_cast<std::size_t>(r) + 1] - rows[static_cast<std::size_t>(r)];
        // Rows keep the template's spacing: squeezed rows would space a grid of boxes unevenly.
        grid->setRowMinimumHeight(r, height);
    }

    bool anyRowGrows = false;
    for (const Item& item : items) {
        // These are the same edges that went into the lines, so each one finds its own line or the
        // one it was merged into.
        const auto [c0, c1] = Span(columns, item.rect.left(), item.rect.x() + item.rect.width());
        const auto [r0, r1] = Span(rows, item.rect.top(), item.rect.y() + item.rect.height());
        if (PlacesChildrenByHand(item.widget)) {
            item.widget->setMinimumSize(item.rect.size());
        }
        // A word is never broken: Chinese text has no spaces, and a wrapping label would break
        // it between any two characters when its column narrows.
        if (auto* label = qobject_cast<QLabel*>(item.widget);
            label != nullptr && label->wordWrap() && !label->text().contains(QLatin1Char(' '))) {
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) +
                                   2 * label->margin() + 2 * label->frameWidth() + 1);
        }
        // A box with a length limit (hex fields) shows all it may hold.
        if (auto* edit = qobject_cast<QLineEdit*>(item.widget);
            edit != nullptr && edit->maxLength() < kUnlimitedLength) {
            edit->setMinimumWidth(FullWidth(*edit));
        }
        // A one-line box keeps its template height when that is less than the toolkit's
        // natural one: rows of boxes then keep the template's even spacing.
        if (qobject_cast<QLineEdit*>(item.widget) != nullptr &&
            item.rect.height() < item.widget->sizeHint().height()) {
            item.widget->setMaximumHeight(item.rect.height());
        }
        // Adding keeps the stacking order, so frames stay beneath their controls.
        grid->addWidget(item.widget, r0, c0, r1 - r0, c1 - c0);
        // Once one row has a stretch, rows without one get no spare height. Controls may end in
        // the same row, so the larger stretch is kept: a list 120 pixels high beside an edit of 80
        // leaves 120, in whichever order they come.
        if (WantsHeight(item.widget)) {
            // Only its last row grows: the controls beside its upper part keep their spacing.
            grid->setRowStretch(r1 - 1, std::max(grid->rowStretch(r1 - 1), item.rect.height()));
            anyRowGrows = true;
        }
    }
    // Index rowCount lies one past the last template row, so this adds an empty row at the bottom
    // that takes all the spare height.
    if (!anyRowGrows) {
        // Nothing wants more height: the spare height stays below the controls.
        grid->setRowStretch(rowCount, 1);
    }
}

QFont PageFont() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(10);
    return font;
}

// Pass the font the page really uses, or the boxes will not fit their texts. Dividing by 26,
// adding one and halving rounds the average letter width to nearest: an extent of 390 gives 15,
// then 16 / 2 = 8, where 390 / 52 would be cut to 7.
DialogUnits DialogUnits::ForFont(const QFont& font) {
    const QFontMetrics metrics(font);
    static const QString letters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogUnits units;
    // The same rounding the dialog manager applies to the 52-letter extent.
    units.baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    units.baseY = metrics.height();
    return units;
}

// Positions and sizes are rounded separately, so edges that meet in the table can land a pixel
// apart: with baseX 6, X(1) + X(1) is 4 but X(2) is 3. MergeEdges absorbs that pixel.
int DialogUnits::X(int dluX) const {
    return MulDiv(dluX, baseX, 4);
}
int DialogUnits::Y(int dluY) const {
    return MulDiv(dluY, baseY, 8);
}

QString ControlName(int id) {
    return QStringLiteral("idc_%1").arg(id);
}

// An unknown identifier gives null. The typed Get passes that on, and also returns null when the
// widget is of another class.
QWidget* ControlMap::Get(int id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

// The widgets and button groups belong to `parent`; the returned map only points to them and must
// not be used after the parent is gone.
ControlMap BuildControls(QWidget* parent, std::span<const ControlSpec> table,
                         const DialogUnits& units, const char* context) {
    ControlMap map;
    QButtonGroup* radios = nullptr;
    std::vector<QWidget*> groupBoxes;
    for (const ControlSpec& spec : table) {
        QString text;
        if (spec.text != nullptr) {
            // translate returns the source text when no translation is loaded. An entry with null
            // text keeps an empty string.
            text = context != nullptr ? QCoreApplication::translate(context, spec.text)
                                      : QString::fromUtf8(spec.text);
        }
        QWidget* widget = MakeWidget(parent, spec, text);

        // An explicit name wins over the identifier. An entry with neither stays unnamed and is
        // reachable only through All().
        if (spec.name != nullptr) {
            widget->setObjectName(QString::fromUtf8(spec.name));
        } else if (spec.id >= 0) {
            widget->setObjectName(ControlName(spec.id));
        }

        QRect rect = units.ToPixels(spec.x, spec.y, spec.w, spec.h);
        if (spec.kind == Ctl::DropList || spec.kind == Ctl::DropCombo) {
            rect.setHeight(widget->sizeHint().height());
        }
        widget->setGeometry(rect);

        // A group flag on any control ends the radio group before it.
        if (spec.flags & style::Group) {
            radios = nullptr;
        }
        if (spec.kind == Ctl::Radio) {
            // The group is created by its first radio, so a Group flag on another kind of control
            // leaves no empty group behind. A radio that carries the flag itself starts the new
            // group, because the reset above comes first. Without explicit groups Qt would make
            // all radios of one parent exclusive together.
            if (radios == nullptr) {
                radios = new QButtonGroup(parent);
                radios->setExclusive(true);
                map.radioGroups_.push_back(radios);
            }
            // The control identifier doubles as the button's id in the group, so checkedId() can
            // be compared with table identifiers. With -1 Qt assigns a negative id of its own. The
            // cast relies on MakeWidget returning a QRadioButton for this kind.
            radios->addButton(static_cast<QRadioButton*>(widget), spec.id);
        }
        if (spec.kind == Ctl::GroupBox) {
            groupBoxes.push_back(widget);
        }
        if (spec.flags & style::Hidden) {
            // An explicit hide lasts: showing the page later does not bring the control back.
            widget->setHidden(true);
        }
        if (spec.flags & style::Disabled) {
            widget->setEnabled(false);
        }
        if (spec.id >= 0) {
            // If an identifier occurs twice, Get finds the later control, while All() lists both.
            map.byId_[spec.id] = widget;
        }
        map.all_.push_back(widget);
    }
    // A frame must never sit over the controls inside it and take their clicks.
    for (QWidget* box : groupBoxes) {
        // lower() puts the box beneath all its siblings, so of several boxes the last in the table
        // ends lowest. The tab order is not affected.
        box->lower();
    }
    return map;
}
