// The page host (right-hand upper pane): owns every page of the page table, shows one. Each page
// sits in its own scroll area, so a page larger than the pane can always be scrolled to.
#pragma once

#include <array>
#include <span>

#include <QStringList>
#include <QWidget>

#include "page_table.h"

class CPageBase;
class QScrollArea;
class QStackedLayout;

class CLumarcSoftView : public QWidget {
    Q_OBJECT

  public:
    explicit CLumarcSoftView(QWidget* parent = nullptr);
    ~CLumarcSoftView() override;

    // Takes the pages of `table` (rows in ascending slot order) and shows the page of slot 0,
    // which is built now; every other page is built, hidden, the first time it is asked for.
    void CreatePages(std::span<const PageSlot> table = PageTable());

    // Hides the current page and shows the page in `slot`; slots without a page change nothing.
    void ShowPage(int slot);

    // Shows the page whose tree text is `text`; false (nothing changes) when no page has it.
    bool ShowPageForText(const QString& text);

    // The page in `slot`, built now if it was not yet; null for a slot without a page.
    CPageBase* Page(int slot) const;
    // The scroll area that holds the page of `slot`, or null.
    QScrollArea* PageScroll(int slot) const;
    // Whether the page in `slot` has been built.
    bool Built(int slot) const;
    CPageBase* CurrentPage() const { return current_; }
    int CurrentSlot() const;

    // The slot whose tree text is exactly `text`, or -1.
    int SlotOfText(const QString& text) const;

    // Stops the workers of every page; safe to call more than once.
    void StopAllWorkers();
    // What the workers of the built pages are doing, one entry per running worker.
    QStringList RunningJobs() const;

  private:
    void DestroyPages();
    CPageBase* Build(const PageSlot& row) const;
    // Lays out `page` and puts it, hidden, in its own scroll area in `slot`.
    void Place(CPageBase* page, int slot);

    std::span<const PageSlot> table_ = PageTable();
    // Built on first use, so Page() may fill a slot.
    mutable std::array<CPageBase*, kPageSlotCount> pages_{};
    mutable std::array<QScrollArea*, kPageSlotCount> scrolls_{};
    QStackedLayout* stack_ = nullptr;
    CPageBase* current_ = nullptr;
};
