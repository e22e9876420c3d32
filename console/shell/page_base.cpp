#include "page_base.h"

#include <QLayout>
#include <QPalette>

CPageBase::CPageBase(QWidget* host, const QString& caption, QSize sizeDlu)
    : QWidget(host), sizeDlu_(sizeDlu) {
    setVisible(false);  // pages are created hidden; the host shows one at a time
    setWindowTitle(caption);
    setFont(PageFont());
    units_ = DialogUnits::ForFont(font());
    resize(DesignSize());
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
    controls_ = BuildControls(this, table, units_, metaObject()->className());
    return controls_;
}

void CPageBase::ArrangeControls() {
    if (layout() == nullptr) {
        ArrangeInGrid(this, DesignSize());
    }
}
