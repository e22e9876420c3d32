// The ISO15693 page: inventories one vicinity card, remembers its UID and addresses every
// later command to it (system information, DSFID and AFI writes, block write and lock, reading
// all blocks with their security status into a grid of 64 rows).
#pragma once

#include <array>
#include <cstdint>

#include "pages/smartcard/block_count.h"
#include "shell/page_base.h"

class QComboBox;
class QLabel;
class QLineEdit;

class CDlgISO15693 : public CPageBase {
    Q_OBJECT

  public:
    explicit CDlgISO15693(QWidget* host);

    // Grid control identifiers of block k.
    static constexpr int kLabelId = 50300;
    static constexpr int kDataId = 50400;
    static constexpr int kStatusId = 50500;

  private:
    void BuildGrid();
    void Inventory();
    void Information();
    void WriteDsfid();
    void WriteAfi();
    void WriteBlock();
    void LockBlock();
    // "tag E0040000...": the tag the page works on, as the last inventory found it.
    QString TagName() const;
    void ReadAllBlocks();

    QLineEdit* uidBox_ = nullptr;
    QLineEdit* dsfidBox_ = nullptr;
    QLineEdit* afiBox_ = nullptr;
    QComboBox* blockList_ = nullptr;
    std::array<QLabel*, kGridBlocks> labels_{};
    std::array<QLineEdit*, kGridBlocks> dataBoxes_{};
    std::array<QLineEdit*, kGridBlocks> statusBoxes_{};

    // All zeros until an inventory succeeds.
    std::array<std::uint8_t, 8> uid_{};
};
