/*
 * Builds pages on demand from a table and shows one at a time, each wrapped in a scroll area
 * inside a stacked layout. Page() is where a page comes into being: it returns the stored page or
 * finds its table row, and Build and Place then create, lay out and record it. The page and scroll
 * arrays are indexed by slot and filled together, and the current page is one of the recorded
 * ones. On destruction the workers are stopped before the pages are deleted.
 */
#include "page_host.h"

#include <QScrollArea>
#include <QStackedLayout>

#include "page_base.h"

CLumarcSoftView::CLumarcSoftView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageHost"));
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
}

CLumarcSoftView::~CLumarcSoftView() {
    DestroyPages();
}

void CLumarcSoftView::CreatePages(std::span<const PageSlot> table) {
    // A current page means a table is already in use, so a second call changes nothing.
    if (current_ != nullptr) {
        return;
    }
    // Set before ShowPage, which looks the slot up in it. The span does not own its rows, so they
    // must outlive the host.
    table_ = table;
    // The device page is built and shown first: it scans for readers while the console starts.
    ShowPage(0);
}

void CLumarcSoftView::Place(CPageBase* page, int slot) {
    page->setObjectName(QStringLiteral("page%1").arg(slot));
    // The layout has to exist before setWidget, so that the scroll area can size the page by it.
    page->ArrangeControls();

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pageScroll%1").arg(slot));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    scroll->viewport()->setPalette(palette());
    scroll->viewport()->setAutoFillBackground(true);
    // Must follow setWidget, which shows the page it is given.
    page->hide();
    stack_->addWidget(scroll);
    scrolls_[static_cast<std::size_t>(slot)] = scroll;
    pages_[static_cast<std::size_t>(slot)] = page;
}

CPageBase* CLumarcSoftView::Build(const PageSlot& row) const {
    // Page() is const but may have to build, and creating child widgets needs a non-const host.
    auto* self = const_cast<CLumarcSoftView*>(this);
    CPageBase* page = row.create(self);
    self->Place(page, row.slot);
    return page;
}

void CLumarcSoftView::ShowPage(int slot) {
    CPageBase* page = Page(slot);
    if (page == nullptr) {
        return;
    }
    // Showing the current page again skips the hide, so the page gets no needless hide and show.
    if (current_ != nullptr && current_ != page) {
        current_->hide();
    }
    current_ = page;
    page->show();
    if (QScrollArea* scroll = PageScroll(slot)) {
        stack_->setCurrentWidget(scroll);
    }
}

// Unlike Page(), this never builds: the result is null until the slot's page has been placed.
QScrollArea* CLumarcSoftView::PageScroll(int slot) const {
    if (slot < 0 || slot >= kPageSlotCount) {
        return nullptr;
    }
    return scrolls_[static_cast<std::size_t>(slot)];
}

bool CLumarcSoftView::ShowPageForText(const QString& text) {
    const int slot = SlotOfText(text);
    if (slot < 0) {
        return false;
    }
    ShowPage(slot);
    return true;
}

CPageBase* CLumarcSoftView::Page(int slot) const {
    if (slot < 0 || slot >= kPageSlotCount) {
        return nullptr;
    }
    CPageBase* page = pages_[static_cast<std::size_t>(slot)];
    if (page != nullptr) {
        return page;
    }
    // Slots may have gaps: with the standard table, Page(3) builds the Ultralight page on its
    // first call, while Page(1) finds no row and returns null.
    for (const PageSlot& row : table_) {
        if (row.slot == slot) {
            return Build(row);
        }
    }
    return nullptr;
}

bool CLumarcSoftView::Built(int slot) const {
    return slot >= 0 && slot < kPageSlotCount && pages_[static_cast<std::size_t>(slot)] != nullptr;
}

int CLumarcSoftView::CurrentSlot() const {
    for (int slot = 0; slot < kPageSlotCount; ++slot) {
        if (current_ != nullptr && pages_[static_cast<std::size_t>(slot)] == current_) {
            return slot;
        }
    }
    return -1;
}

int CLumarcSoftView::SlotOfText(const QString& text) const {
    for (const PageSlot& row : table_) {
        if (text == QString::fromUtf8(row.treeText)) {
            return row.slot;
        }
    }
    return -1;
}

void CLumarcSoftView::StopAllWorkers() {
    // Goes through the array and not Page(), which would build pages just to stop them.
    for (CPageBase* page : pages_) {
        if (page != nullptr) {
            page->StopWorkers();
        }
    }
}

QStringList CLumarcSoftView::RunningJobs() const {
    QStringList jobs;
    for (const CPageBase* page : pages_) {
        if (page != nullptr && !page->RunningJob().isEmpty()) {
            jobs << page->RunningJob();
        }
    }
    return jobs;
}

void CLumarcSoftView::DestroyPages() {
    // Every worker is joined before any page goes: a worker may still be using its page.
    StopAllWorkers();
    // Cleared first so that it never points to a deleted page.
    current_ = nullptr;
    // Taken by reference so that the slot itself becomes null. Deleting a page also detaches it
    // from its scroll area, so Qt does not delete it again.
    for (CPageBase*& page : pages_) {
        delete page;
        page = nullptr;
    }
}
