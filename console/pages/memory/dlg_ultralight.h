// The "Ultralight" page: finds a MIFARE Ultralight card, reads its sixteen pages, writes one.
#pragma once

#include <array>

#include "shell/page_base.h"

class QComboBox;
class QLabel;
class QLineEdit;

class CDlgUltralight : public CPageBase {
    Q_OBJECT

  public:
    static constexpr int kPageCount = 16;
    static constexpr int kPageBoxId = 50000;    // page box i is 50000 + i
    static constexpr int kPageLabelId = 50200;  // page label i is 50200 + i

    explicit CDlgUltralight(QWidget* host);

    QLineEdit* PageBox(int page) const { return pageBoxes_[page]; }
    QLabel* PageLabel(int page) const { return pageLabels_[page]; }

  private:
    void CreatePageBoxes();
    void OnSearchCard();
    void OnReadAllPage();
    void OnWritePage();

    std::array<QLineEdit*, kPageCount> pageBoxes_{};
    std::array<QLabel*, kPageCount> pageLabels_{};
};
