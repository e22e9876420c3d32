// Page layouts as data: a page's control table (identifier, kind, text, position and size in
// dialog units, style flags) turned into widgets by one builder.
#pragma once

#include <map>
#include <span>
#include <vector>

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QButtonGroup;
class QLineEdit;
class QWidget;

// The page font: "宋体" 10 point, with CJK families that exist on Linux as fallbacks.
QFont PageFont();

// Dialog units of a font: x pixels = x * baseX / 4, y pixels = y * baseY / 8, rounded.
struct DialogUnits {
    int baseX = 0;  // average width of the Latin letters
    int baseY = 0;  // character height

    static DialogUnits ForFont(const QFont& font);
    int X(int dluX) const;
    int Y(int dluY) const;
    QRect ToPixels(int x, int y, int w, int h) const { return {X(x), Y(y), X(w), Y(h)}; }
    QSize ToPixels(QSize dlu) const { return {X(dlu.width()), Y(dlu.height())}; }
};

enum class Ctl {
    Static,     // QLabel, left-aligned text that wraps (Right/Center style flags align)
    Picture,    // QLabel without text, for images
    GroupBox,   // QGroupBox frame, kept beneath the controls it frames
    Edit,       // QLineEdit; with Multiline a QPlainTextEdit
    Button,     // QPushButton
    DefButton,  // QPushButton, the page's default button
    CheckBox,   // QCheckBox
    Radio,      // QRadioButton; radios from one Group flag to the next are exclusive
    DropList,   // QComboBox, not editable
    DropCombo,  // QComboBox, editable
    ListBox,    // QListWidget
    ListView,   // QTreeWidget in report form (columns, no tree decoration)
};

namespace style {
enum : unsigned {
    None = 0,
    Hidden = 1u << 0,      // created hidden
    Disabled = 1u << 1,    // created disabled
    ReadOnly = 1u << 2,    // edits
    Multiline = 1u << 3,   // edits
    VScroll = 1u << 4,     // multi-line edits, lists: vertical scroll bar always
    HScroll = 1u << 5,     // multi-line edits: no wrapping, horizontal scroll bar
    Group = 1u << 6,       // starts a new radio group
    Right = 1u << 7,       // statics and edits: right-aligned text
    Center = 1u << 8,      // statics and edits: centred text
    Password = 1u << 9,    // edits
    Uppercase = 1u << 10,  // edits: typed letters become upper case
    Sunken = 1u << 11,     // statics: sunken frame
    Sort = 1u << 12,       // lists: keep entries sorted
    NoWrap = 1u << 13,     // statics: single line, clipped
};
}  // namespace style

struct ControlSpec {
    int id;  // control identifier; -1 for unnamed statics
    Ctl kind;
    const char* text;  // UTF-8 source text; may be null
    int x, y, w, h;    // dialog units
    unsigned flags = style::None;
    const char* name = nullptr;  // object name; defaults to ControlName(id)
};

// Object name given to control `id` when its spec names none: "idc_1023".
QString ControlName(int id);

// Widgets of one built table, by control identifier.
class ControlMap {
  public:
    QWidget* Get(int id) const;
    template <typename T>
    T* Get(int id) const {
        return qobject_cast<T*>(Get(id));
    }
    const std::vector<QWidget*>& All() const { return all_; }
    const std::vector<QButtonGroup*>& RadioGroups() const { return radioGroups_; }

  private:
    friend ControlMap BuildControls(QWidget*, std::span<const ControlSpec>, const DialogUnits&,
                                    const char*);
    std::map<int, QWidget*> byId_;
    std::vector<QWidget*> all_;
    std::vector<QButtonGroup*> radioGroups_;
};

// How far a page built into a grid may narrow below its template width before it scrolls; its
// height never goes below the template's.
inline constexpr double kMinimumScale = 0.65;

// Turns the placed child widgets of `container` into one grid layout: every distinct left/right
// and top/bottom edge of the template (`designSize`, pixels) becomes a grid line, so each control
// keeps its cells, its order and its neighbours while the grid reflows. Columns grow with their
// template width; the only rows that grow are the last rows of controls that want height
// (lists, multi-line edits), else the spare height stays below the controls. A group box spans the cells of the
// controls it frames and stays beneath them. A child that places children of its own by hand
// keeps at least its template size.
void ArrangeInGrid(QWidget* container, QSize designSize, double minimumScale = kMinimumScale);

// QLineEdit's length when no limit was set.
inline constexpr int kUnlimitedLength = 32767;
// Width a line edit needs to show `maxLength` hex digits whole.
int FullWidth(const QLineEdit& edit);

// Creates the controls of `table` as children of `parent` in table order (which is also the tab
// order), placed with `units`. Drop-down lists take the font's natural height: the height in the
// table is the size of the opened list. With a `context` every text is shown translated in it
// (the table marks its texts with QT_TRANSLATE_NOOP in the same context).
ControlMap BuildControls(QWidget* parent, std::span<const ControlSpec> table,
                         const DialogUnits& units, const char* context = nullptr);
