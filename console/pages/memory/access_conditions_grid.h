// The access-conditions grid of the MIFARE One page: one list of C1 C2 C3 per data block and
// one for the trailer, and beside each what the bits allow, as the card's access tables say.
#pragma once

#include <array>

#include <QWidget>

#include "access_conditions.h"

class QComboBox;
class QGroupBox;

namespace memory {

class AccessConditionsGrid : public QWidget {
    Q_OBJECT

  public:
    // Covers `frame` (the page's access group box) and places its cells in the frame's pixels.
    explicit AccessConditionsGrid(QGroupBox* frame);

    // The selected list positions: data blocks 0-2, then the trailer.
    cards::AccessPositions Positions() const;
    // Selects `positions` and shows what they allow, without emitting PositionsChanged.
    void SetPositions(const cards::AccessPositions& positions);

  signals:
    // The operator chose another entry of a list.
    void PositionsChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void ShowBlockAccess(int block);
    void ShowTrailerAccess();

    std::array<QComboBox*, 4> lists_{};
};

}  // namespace memory
