#include "left_tree.h"

#include <QHeaderView>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "dialog_layout.h"

namespace {

class FixedRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kTreeRowHeight);
        return size;
    }
};

struct TreeRow {
    bool group;
    const char* text;
    int image;
};

// The three group texts mean device configuration, card operations and common tools.
constexpr TreeRow kRows[] = {
    {true, "设备配置", 8},    {false, "DeviceSet", 9},  {true, "卡片操作", 0},
    {false, "Ultralight", 1}, {false, "MIFARE One", 2}, {false, "ISO14443-4", 5},
    {false, "ISO15693", 6},   {false, "ISO7816", 7},    {false, "ID Card", 13},
    {true, "常用工具", 12},   {false, "DES/3DES", 10},
};

// Size of the form the tree fills, in dialog units of its 9-point dialog font.
constexpr QSize kFormDlu{101, 312};

}  // namespace

QIcon TreeImage(int index) {
    return QIcon(QStringLiteral(":/icons/tree_%1.png").arg(index, 2, 10, QLatin1Char('0')));
}

CViewLeftTree::CViewLeftTree(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("functionTreeView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);

    // The form: white where the tree does not cover it.
    auto* form = new QWidget;
    QPalette p = form->palette();
    p.setColor(QPalette::Window, Qt::white);
    form->setPalette(p);
    form->setAutoFillBackground(true);
    QFont formFont = form->font();
    formFont.setPointSize(9);
    form->setFont(formFont);

    const QSize size = DialogUnits::ForFont(formFont).ToPixels(kFormDlu);
    form->setFixedSize(size);

    tree_ = new QTreeWidget(form);
    tree_->setObjectName(QStringLiteral("functionTree"));
    tree_->setGeometry(0, 0, size.width(), size.height());
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setIconSize(QSize(24, 24));
    tree_->setItemDelegate(new FixedRowDelegate(tree_));
    tree_->setRootIsDecorated(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CViewLeftTree::OnSelectionChanged);

    setWidget(form);
    viewport()->setAutoFillBackground(true);
    QPalette vp = viewport()->palette();
    vp.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(vp);
}

void CViewLeftTree::Populate() {
    if (tree_->topLevelItemCount() > 0) {
        return;
    }
    QTreeWidgetItem* group = nullptr;
    for (const TreeRow& row : kRows) {
        const QString text = QString::fromUtf8(row.text);
        QTreeWidgetItem* item =
            row.group ? new QTreeWidgetItem(tree_, {text}) : new QTreeWidgetItem(group, {text});
        item->setIcon(0, TreeImage(row.image));
        if (row.group) {
            group = item;
        } else if (text == QLatin1String("DeviceSet")) {
            group->setExpanded(true);
        }
    }
    tree_->clearSelection();
}

void CViewLeftTree::OnSelectionChanged() {
    const QList<QTreeWidgetItem*> selected = tree_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    emit ItemChosen(selected.first()->text(0));
}
