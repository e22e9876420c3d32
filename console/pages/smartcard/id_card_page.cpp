#include "id_card_page.h"

#include <WltRS.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "lumarc.h"
#include "pages/common/status_report.h"
#include "shell/gui_post.h"
#include "shell/result_log.h"

namespace {

using namespace idcard;

constexpr int kCardGroup = 1019;
constexpr int kReadCardButton = 1153;
constexpr int kRepeatButton = 1157;
constexpr int kPhotoControl = 1160;

constexpr std::uint32_t kNoCard = 0xFF;
// What a reader under the other protocol answers to the identity-card commands.
constexpr std::uint32_t kUnknownCommand = 0x02;

// Labels sit right-aligned left of their boxes, on the boxes' middle line.
constexpr ControlSpec kControls[] = {
    {kCardGroup, Ctl::GroupBox, QT_TRANSLATE_NOOP("cDlgIDCard", "ID Card"), 7, 7, 361, 287},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("cDlgIDCard", "姓名："), 12, 37, 52, 8, style::Right},
    {kNameBox, Ctl::Edit, nullptr, 66, 34, 130, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("cDlgIDCard", "姓别："), 12, 61, 52, 8, style::Right},
    {kSexBox, Ctl::Edit, nullptr, 66, 58, 130, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("cDlgIDCard", "民族："), 12, 85, 52, 8, style::Right},
    {kNationBox, Ctl::Edit, nullptr, 66, 82, 130, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("cDlgIDCard", "出生日期："), 12, 109, 52, 8, style::Right},
    {kBirthBox, Ctl::Edit, nullptr, 66, 106, 130, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("cDlgIDCard", "身份证号："), 12, 133, 52, 8, style::Right},
    {kIdNumberBox, Ctl::Edit, nullptr, 66, 130, 130, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("cDlgIDCard", "住址："), 12, 157, 52, 8, style::Right},
    {kAddressBox, Ctl::Edit, nullptr, 66, 154, 289, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("cDlgIDCard", "签发机关："), 12, 181, 52, 8, style::Right},
    {kAuthorityBox, Ctl::Edit, nullptr, 66, 178, 129, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("cDlgIDCard", "有效期限："), 199, 181, 52, 8, style::Right},
    {kValidityBox, Ctl::Edit, nullptr, 253, 178, 102, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("cDlgIDCard", "通行证号码："), 12, 211, 52, 8,
     style::Right},
    {kPassNumberBox, Ctl::Edit, nullptr, 66, 208, 130, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("cDlgIDCard", "签发次数："), 12, 235, 52, 8, style::Right},
    {kIssueCountBox, Ctl::Edit, nullptr, 66, 232, 130, 14},
    {-1, Ctl::Static, QT_TRANSLATE_NOOP("cDlgIDCard", "证件类型："), 199, 211, 52, 8, style::Right},
    {kCardTypeBox, Ctl::Edit, nullptr, 253, 208, 102, 14},
    {kPhotoControl, Ctl::Picture, nullptr, 247, 26, 71, 118},
    {kReadCardButton, Ctl::DefButton, QT_TRANSLATE_NOOP("cDlgIDCard", "Read Card"), 66, 267, 80,
     14},
    {kRepeatButton, Ctl::Button, QT_TRANSLATE_NOOP("cDlgIDCard", "Read Repeat"), 164, 267, 80, 14},
};

constexpr int kAllBoxes[] = {kNameBox,       kSexBox,        kNationBox,    kBirthBox,
                             kAddressBox,    kIdNumberBox,   kAuthorityBox, kValidityBox,
                             kPassNumberBox, kIssueCountBox, kCardTypeBox};

}  // namespace

cDlgIDCard::cDlgIDCard(QWidget* host)
    : CPageBase(host, QStringLiteral("ID Card"), QSize(375, 301)) {
    BuildTable(kControls);
    readButton_ = Control<QPushButton>(kReadCardButton);
    repeatButton_ = Control<QPushButton>(kRepeatButton);
    photo_ = Control<QLabel>(kPhotoControl);
    connect(readButton_, &QPushButton::clicked, this, [this] { ReadCard(); });
    connect(repeatButton_, &QPushButton::clicked, this, [this] { ToggleRepeat(); });
}

cDlgIDCard::~cDlgIDCard() {
    StopWorkers();
}

void cDlgIDCard::ClearFields() {
    // The residence-permit boxes too, so a failed read never shows a previous card's values.
    for (int id : kAllBoxes) {
        Control<QLineEdit>(id)->clear();
    }
    photo_->hide();
    repaint();
}

void cDlgIDCard::ShowCardData(const CardData& data) {
    for (const auto& [box, text] : DecodeTextBlock(data.text)) {
        Control<QLineEdit>(box)->setText(text);
    }
    ShowPhoto(data);
}

void cDlgIDCard::ShowPhoto(const CardData& data) {
    // The library never delivers more than the photo buffer; a length outside it is no photo.
    if (data.photoLength < 0 || data.photoLength > static_cast<std::int32_t>(kPhotoSize)) {
        return;
    }
    // The decoder works on files ("id.bmp" beside "id.wlt"): they live in a private folder
    // of the user's cache, only while the photo is decoded; the folder goes with them.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                          QStringLiteral("/lumarc");
    if (!QDir().mkpath(cache)) {
        AppendInfo(tr("ID card photo: cannot create the folder %1.").arg(cache));
        return;
    }
    const QTemporaryDir folder(cache + QStringLiteral("/idcard-XXXXXX"));
    if (!folder.isValid()) {
        AppendInfo(tr("ID card photo: cannot create a folder in %1.").arg(cache));
        return;
    }
    const QString wltPath = folder.filePath(QStringLiteral("id.wlt"));
    const QString bmpPath = folder.filePath(QStringLiteral("id.bmp"));

    QSaveFile wlt(wltPath);
    wlt.setDirectWriteFallback(true);
    if (!wlt.open(QIODevice::WriteOnly)) {
        return;  // no photo file: the picture stays as it is
    }
    // The holder's photo: the operator's account only, also over an older file. A file system
    // without modes keeps the photo all the same.
    wlt.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (wlt.write(reinterpret_cast<const char*>(data.photo.data()), data.photoLength) !=
            data.photoLength ||
        !wlt.commit()) {
        return;  // no photo file: the picture stays as it is
    }

    // A photo that does not decode shows an empty picture, never the previous card's bitmap
    // that may still lie in the folder.
    QPixmap bitmap;
    const QByteArray nativePath = QFile::encodeName(wltPath);
    if (GetBmp(nativePath.constData(), WLT_MODE_BMP_FILE) == WLT_OK) {
        bitmap.load(bmpPath, "BMP");
    }
    photo_->setPixmap(bitmap);
    photo_->show();
}

void cDlgIDCard::ReadCard() {
    ClearFields();
    CardData data;
    const std::uint32_t status =
        RF_IDCard_ReadInfo(data.text.data(), data.photo.data(), &data.photoLength);
    if (status == 0) {
        ShowCardData(data);
    }
    pages::ReportOutcome(status, tr("read the identity card"));
    if (status == kUnknownCommand) {
        AppendInfo(tr("Identity cards are read under the \"%1\" protocol: choose it in "
                      "Protocol on the device page and connect again.")
                       .arg(QCoreApplication::translate("CDlgDeviceSet", "ID Reader")));
    }
}

void cDlgIDCard::ToggleRepeat() {
    if (!repeating_) {
        if (worker_.joinable()) {
            return;  // the previous run is still ending; its end enables the button again
        }
        repeating_ = true;
        repeatBusy_.emplace();
        repeatButton_->setText(tr("Stop"));
        // Single reads would share the reader with the worker.
        readButton_->setEnabled(false);
        worker_ = std::jthread([this](std::stop_token stop) { RepeatLoop(stop); });
        return;
    }
    worker_.request_stop();
    repeating_ = false;
    repeatButton_->setText(tr("Read Repeat"));
    // Until the worker has finished its cycle: one run at a time.
    repeatButton_->setEnabled(false);
}

// Worker thread: touches no widget; the GUI thread shows what it posts.
void cDlgIDCard::RepeatLoop(std::stop_token stop) {
    int successes = 0;
    int failures = 0;
    std::mutex pauseMutex;
    std::condition_variable_any pause;

    while (!stop.stop_requested()) {
        CardData data;
        const std::uint32_t status =
            RF_IDCard_ReadInfo(data.text.data(), data.photo.data(), &data.photoLength);
        QString line;
        if (status == 0) {
            ++successes;
            line = QString::asprintf("ID CARD Repeat test SUCCESS: %d, FAILURE: %d", successes,
                                     failures);
            PostToGui(this, [this, data] { ShowCardData(data); });
        } else if (status == kNoCard) {
            line = QStringLiteral("Not Find Card! (0x00FF)");
        } else {
            line = QStringLiteral("Unknow Error!") +
                   QString::fromStdString(pages::StatusSuffix(status));
            PostToGui(this, [this] { ClearFields(); });
            ++failures;
        }
        AppendInfo(line);

        // 10 ms between cycles; a stop request ends the pause at once.
        std::unique_lock lock(pauseMutex);
        pause.wait_for(lock, stop, std::chrono::milliseconds(10), [] { return false; });
    }
    PostToGui(this, [this] { RepeatEnded(); });
}

void cDlgIDCard::RepeatEnded() {
    if (worker_.joinable()) {
        worker_.join();
    }
    repeatBusy_.reset();
    repeatButton_->setEnabled(true);
    readButton_->setEnabled(true);
}

QString cDlgIDCard::RunningJob() const {
    return RepeatRunning() ? tr("the identity card's Read Repeat") : QString();
}

void cDlgIDCard::StopWorkers() {
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
    repeating_ = false;
    repeatBusy_.reset();
    repeatButton_->setText(tr("Read Repeat"));
    repeatButton_->setEnabled(true);
    readButton_->setEnabled(true);
}
