// The function tree (left pane): groups and items; choosing an item shows its page.
#pragma once

#include <QScrollArea>

class QTreeWidget;
class QTreeWidgetItem;

// Row height of the tree, in pixels.
inline constexpr int kTreeRowHeight = 30;
inline constexpr int kTreeImageCount = 14;
// Item data role holding the item's untranslated text.
inline constexpr int kSourceTextRole = Qt::UserRole + 1;

class CViewLeftTree : public QScrollArea {
    Q_OBJECT

  public:
    explicit CViewLeftTree(QWidget* parent = nullptr);

    // Fills the tree once: groups and items in order, the first group expanded, nothing selected.
    void Populate();

    QTreeWidget* Tree() const { return tree_; }

  signals:
    // The untranslated text of the item just selected (groups included).
    void ItemChosen(const QString& text);

  private:
    void OnSelectionChanged();

    QTreeWidget* tree_ = nullptr;
};

// Image `index` (0 to 13) of the tree's image list.
QIcon TreeImage(int index);
