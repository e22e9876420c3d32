// The ISO14443-4 page: activates a Type A or Type B card at a chosen bit rate, shows the
// activation answer raw and decoded, and exchanges APDUs with a history list.
#pragma once

#include <memory>

#include "pages/smartcard/apdu_history.h"
#include "shell/page_base.h"

class QComboBox;
class QLabel;
class QLineEdit;

class CDlgISO14443_4 : public CPageBase {
    Q_OBJECT

  public:
    explicit CDlgISO14443_4(QWidget* host);
    ~CDlgISO14443_4() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Reset();
    void Send();

    QLineEdit* resetBox_ = nullptr;
    QComboBox* bitRate_ = nullptr;
    QLabel* infoLine_ = nullptr;
    QLineEdit* apduBox_ = nullptr;
    std::unique_ptr<CApduHistory> history_;
};
