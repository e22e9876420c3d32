/*
 * Builds the function tree from a fixed table and reports the row chosen. The constructor leaves
 * the tree empty; Populate turns each table row into an item that shows translated text and
 * carries the source text as data. A selection change reads that data back and emits it, so
 * receivers do not depend on the language shown.
 */
#include "left_tree.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "lazy_icon.h"

namespace {

// Keeps the width the base class computes but fixes the height, so rows stay equal whatever the
// font.
class FixedRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kTreeRowHeight);
        return size;
    }
};

// One line of the tree: a group becomes a top-level item, and the rows after it become its
// children until the next group. The image is an index for TreeImage.
struct TreeRow {
    bool group;
    const char* text;
    int image;
};

// The three group texts mean device configuration, card operations and common tools.
constexpr TreeRow kRows[] = {
    {true, QT_TRANSLATE_NOOP("CViewLeftTree", "设备配置"), 8},
    {false, QT_TRANSLATE_NOOP("CViewLeftTree", "DeviceSet"), 9},
    {true, QT_TRANSLATE_NOOP("CViewLeftTree", "卡片操作"), 0},
    {false, QT_TRANSLATE_NOOP("CViewLeftTree", "Ultralight"), 1},
    {false, QT_TRANSLATE_NOOP("CViewLeftTree", "MIFARE One"), 2},
    {false, QT_TRANSLATE_NOOP("CViewLeftTree", "ISO14443-4"), 5},
    {false, QT_TRANSLATE_NOOP("CViewLeftTree", "ISO15693"), 6},
    {false, QT_TRANSLATE_NOOP("CViewLeftTree", "ISO7816"), 7},
    {false, QT_TRANSLATE_NOOP("CViewLeftTree", "ID Card"), 13},
    {true, QT_TRANSLATE_NOOP("CViewLeftTree", "常用工具"), 12},
    {false, QT_TRANSLATE_NOOP("CViewLeftTree", "DES/3DES"), 10},
};

}  // namespace

QIcon TreeImage(int index) {
    // The index is padded to two digits, so 5 names tree_05.png.
    return LazyIcon({{24, QStringLiteral(":/icons/tree_%1.png").arg(index, 2, 10, QLatin1Char('0'))}});
}

CViewLeftTree::CViewLeftTree(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("functionTreeView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);

    // The form: white where the tree does not cover it.
    auto* form = new QWidget;
    QPalette p = form->palette();
    p.setColor(QPalette::Window, Qt::white);
    form->setPalette(p);
    form->setAutoFillBackground(true);
    QFont formFont = form->font();
    formFont.setPointSize(9);
    form->setFont(formFont);

    // The tree fills its pane whatever the pane's size.
    auto* fill = new QVBoxLayout(form);
    fill->setContentsMargins(0, 0, 0, 0);
    tree_ = new QTreeWidget(form);
    tree_->setObjectName(QStringLiteral("functionTree"));
    fill->addWidget(tree_);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setIconSize(QSize(24, 24));
    // A view does not take ownership of its delegate; the tree as parent frees it.
    tree_->setItemDelegate(new FixedRowDelegate(tree_));
    tree_->setRootIsDecorated(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CViewLeftTree::OnSelectionChanged);

    // The form was made without a parent; the scroll area takes ownership here.
    setWidget(form);
    viewport()->setAutoFillBackground(true);
    QPalette vp = viewport()->palette();
    vp.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(vp);
}

void CViewLeftTree::Populate() {
    // A second call would otherwise append every row again.
    if (tree_->topLevelItemCount() > 0) {
        return;
    }
    // Null until the first group row, so the table must begin with a group: child rows use this
    // pointer as their parent.
    QTreeWidgetItem* group = nullptr;
    for (const TreeRow& row : kRows) {
        // The context must match the one in the table's QT_TRANSLATE_NOOP marks, or the lookup
        // finds nothing and returns the source text.
        const QString text = QCoreApplication::translate("CViewLeftTree", row.text);
        QTreeWidgetItem* item =
            row.group ? new QTreeWidgetItem(tree_, {text}) : new QTreeWidgetItem(group, {text});
        item->setIcon(0, TreeImage(row.image));
        // Pages are found by the untranslated text, whatever the language shown.
        item->setData(0, kSourceTextRole, QString::fromUtf8(row.text));
        if (row.group) {
            group = item;
        } else if (qstrcmp(row.text, "DeviceSet") == 0) {
            // Opens the group that holds DeviceSet, the first one; the test uses the source text
            // and so works in either language.
            group->setExpanded(true);
        }
    }
    tree_->clearSelection();
}

void CViewLeftTree::OnSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    // Clearing the selection also raises the signal, and then there is no item to report.
    if (selected.isEmpty()) {
        return;
    }
    emit ItemChosen(selected.first()->data(0, kSourceTextRole).toString());
}
