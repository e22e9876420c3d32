#include "pages/memory/access_conditions_grid.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>

#include "pages/memory/mifare_one_layout.h"
#include "shell/dialog_layout.h"

namespace memory {
namespace {

constexpr int kTrailer = 3;

QString AccessCellText(cards::Access access) {
    return QCoreApplication::translate(cards::kAccessTextContext, cards::AccessText(access));
}

}  // namespace

AccessConditionsGrid::AccessConditionsGrid(QGroupBox* frame) : QWidget(frame) {
    setObjectName(QStringLiteral("accessConditionsGrid"));
    setGeometry(0, 0, frame->width(), frame->height());
    for (const GridCell& cell : AccessGridLabels()) {
        auto* label = new QLabel(cell.text ? tr(cell.text) : QString(), this);
        label->setObjectName(ControlName(cell.id));
        label->setAlignment(cell.id == kAccessTrailerHeading ? Qt::AlignLeft | Qt::AlignVCenter
                                                             : Qt::AlignCenter);
        label->setGeometry(cell.x, cell.y, cell.w, cell.h);
    }
    int i = 0;
    for (const GridCell& cell : AccessGridLists()) {
        auto* list = new QComboBox(this);
        list->setObjectName(ControlName(cell.id));
        list->setGeometry(cell.x, cell.y, cell.w, cell.h);
        for (int p = 0; p < 8; ++p) {
            list->addItem(QString::fromStdString(cards::AccessListEntryText(p)));
        }
        lists_[i++] = list;
    }
    // Data blocks start at 0,0,0, the trailer at 0,0,1 (the transport setting).
    SetPositions({0, 0, 0, 1});
    for (int block = 0; block < 4; ++block) {
        connect(lists_[block], &QComboBox::currentIndexChanged, this, [this, block] {
            if (block == kTrailer) {
                ShowTrailerAccess();
            } else {
                ShowBlockAccess(block);
            }
            emit PositionsChanged();
        });
    }
}

cards::AccessPositions AccessConditionsGrid::Positions() const {
    cards::AccessPositions positions{};
    for (int i = 0; i < 4; ++i) {
        positions[i] = lists_[i]->currentIndex();
    }
    return positions;
}

void AccessConditionsGrid::SetPositions(const cards::AccessPositions& positions) {
    for (int block = 0; block < 4; ++block) {
        const QSignalBlocker quiet(lists_[block]);
        lists_[block]->setCurrentIndex(positions[block]);
    }
    for (int block = 0; block < kTrailer; ++block) {
        ShowBlockAccess(block);
    }
    ShowTrailerAccess();
}

void AccessConditionsGrid::ShowBlockAccess(int block) {
    const cards::DataBlockAccess access = cards::DataBlockAccessFor(lists_[block]->currentIndex());
    const cards::Access cells[4] = {access.read, access.write, access.increment, access.decrement};
    for (int i = 0; i < 4; ++i) {
        findChild<QLabel*>(ControlName(kBlockCells[block][i]))->setText(AccessCellText(cells[i]));
    }
}

void AccessConditionsGrid::ShowTrailerAccess() {
    const cards::TrailerAccess access = cards::TrailerAccessFor(lists_[kTrailer]->currentIndex());
    const cards::Access cells[6] = {access.keyARead,  access.keyAWrite, access.bitsRead,
                                    access.bitsWrite, access.keyBRead,  access.keyBWrite};
    for (int i = 0; i < 6; ++i) {
        findChild<QLabel*>(ControlName(kTrailerCells[i]))->setText(AccessCellText(cells[i]));
    }
}

void AccessConditionsGrid::paintEvent(QPaintEvent*) {
    // The lines lie beneath the cells, as the grid's children paint over them.
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 0));
    const int right = width();  // the group box's right edge, as a window rectangle has it
    const auto x = [right](int v) { return v < 0 ? right + v : v; };
    for (const GridLine& line : AccessGridLines()) {
        painter.drawLine(x(line.x1), line.y1, x(line.x2), line.y2);
    }
}

}  // namespace memory
