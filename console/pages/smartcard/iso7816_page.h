// The ISO7816 page: resets the SAM in slot 1 or 2 with a chosen voltage and baud rate, shows
// its ATR and exchanges APDUs with it through the shared history list.
#pragma once

#include <memory>

#include "pages/smartcard/apdu_history.h"
#include "shell/page_base.h"

class QComboBox;
class QLineEdit;

class CDlgISO7816 : public CPageBase {
    Q_OBJECT

  public:
    explicit CDlgISO7816(QWidget* host);
    ~CDlgISO7816() override;

    // Status of a reset and of an exchange when no slot is chosen.
    static constexpr std::uint32_t kNoSlotReset = 0xFF;
    static constexpr std::uint32_t kNoSlotSend = 0xFFFF;

  private:
    void Reset();
    void Send();
    // "SAM1", "SAM2", or that no slot is chosen.
    static QString SlotName(int slot);

    QLineEdit* atrBox_ = nullptr;
    QComboBox* slot_ = nullptr;
    QComboBox* voltage_ = nullptr;
    QComboBox* baud_ = nullptr;
    QLineEdit* apduBox_ = nullptr;
    std::unique_ptr<CApduHistory> history_;
};
