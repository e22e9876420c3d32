// The "ID Card" page: reads the resident identity card once or repeatedly and shows its text
// fields and photo.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <thread>

#include "id_card_text.h"
#include "shell/busy.h"
#include "shell/page_base.h"

class QLabel;
class QPushButton;

class cDlgIDCard : public CPageBase {
    Q_OBJECT

  public:
    explicit cDlgIDCard(QWidget* host);
    ~cDlgIDCard() override;

    void StopWorkers() override;
    QString RunningJob() const override;

    // True from "Read Repeat" until the worker has ended.
    bool RepeatRunning() const { return worker_.joinable(); }

    // One read of the card as the library delivers it.
    struct CardData {
        std::array<std::uint8_t, idcard::kTextBlockSize> text{};
        std::array<std::uint8_t, idcard::kPhotoSize> photo{};
        std::int32_t photoLength = 0;
    };

  private:
    void ReadCard();
    void ToggleRepeat();
    void RepeatLoop(std::stop_token stop);
    void RepeatEnded();

    void ClearFields();
    void ShowCardData(const CardData& data);
    void ShowPhoto(const CardData& data);

    QPushButton* readButton_ = nullptr;
    QPushButton* repeatButton_ = nullptr;
    QLabel* photo_ = nullptr;
    // Read Repeat was pressed and not yet stopped; the caption only shows it.
    bool repeating_ = false;
    std::optional<BusyHold> repeatBusy_;  // from Read Repeat until the worker has ended
    std::jthread worker_;
};
