// The page table: which page sits in which slot of the page host and which tree text shows it.
#pragma once

#include <functional>
#include <span>

#include <QSize>
#include <QString>

class CPageBase;
class QWidget;

inline constexpr int kPageSlotCount = 18;

using PageFactory = std::function<CPageBase*(QWidget* host)>;

struct PageSlot {
    int slot;
    const char* treeText;  // UTF-8, compared exactly with the tree item's text
    PageFactory create;
};

// The slots that hold a page, in ascending slot order (the order pages are created in).
std::span<const PageSlot> PageTable();

// Factory of a page class constructed as `new Page(host)`.
template <typename Page>
CPageBase* MakePage(QWidget* host) {
    return new Page(host);
}
