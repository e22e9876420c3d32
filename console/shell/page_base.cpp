#include "page_base.h"

#include <QPalette>

CPageBase::CPageBase(QWidget* host, const QString& caption, QSize sizeDlu)
    : QWidget(host), sizeDlu_(sizeDlu) {
    setVisible(false);  // pages are created hidden; the host shows one at a time
    setWindowTitle(caption);
    setFont(PageFont());
    units_ = DialogUnits::ForFont(font());
    setFixedSize(units_.ToPixels(sizeDlu_));
    ApplyPageLook(this);
    setAutoFillBackground(true);
}

CPageBase::~CPageBase() = default;

void CPageBase::ApplyPageLook(QWidget* widget) {
    // Children inherit these two roles; edits, lists and buttons draw with other roles and so
    // keep the toolkit's colours.
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, Qt::white);
        palette.setColor(group, QPalette::WindowText, kPageTextColour);
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, Qt::white);
    widget->setPalette(palette);
}

const ControlMap& CPageBase::BuildTable(std::span<const ControlSpec> table) {
    controls_ = BuildControls(this, table, units_);
    return controls_;
}

void CPageBase::Recentre() {
    QWidget* host = parentWidget();
    if (host == nullptr) {
        return;
    }
    const QSize area = host->size();
    const QPoint target(std::max(0, (area.width() - width()) / 2),
                        std::max(0, (area.height() - height()) / 2));
    if (pos() != target) {
        move(target);
    }
}

void CPageBase::showEvent(QShowEvent* event) {
    Recentre();
    QWidget::showEvent(event);
}

void CPageBase::paintEvent(QPaintEvent* event) {
    // Follow the host after splitter drags and window resizes.
    Recentre();
    QWidget::paintEvent(event);
}
