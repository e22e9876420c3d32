// Every page's buttons against the simulated reader in both languages: a button does the same in
// Chinese as in English, so no page may decide what a press means from the button's caption.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>

#include "lumarc.h"
#include "lumarcsim/simulator.h"
#include "pages/device/device_layout.h"
#include "shell/connection_state.h"
#include "shell/dialog_layout.h"
#include "shell/main_frame.h"
#include "shell/message_box.h"
#include "shell/page_base.h"
#include "shell/page_host.h"
#include "shell/page_table.h"
#include "shell/result_log.h"

namespace {

constexpr int kIdCardRepeat = 1157;

bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 20000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool HasCjk(const QString& text) {
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return cjk.match(text).hasMatch();
}

// What one press of a button did, in terms that read the same in every language.
struct PressResult {
    bool toggled = false;    // the caption changed: the press started something
    bool cameBack = false;   // a second press returned the caption and the button
    QString toggledCaption;  // the caption while started
    QString restingCaption;
};

// Runs the console in `language` against a fresh simulated reader: connects, then presses every
// enabled button of every page (twice where the first press started something).
std::map<QString, PressResult> PressEveryButton(const QString& language, bool* connected) {
    QTranslator translator;
    EXPECT_TRUE(translator.load(QStringLiteral(":/i18n/lumarcsoft_%1.qm").arg(language)));
    QCoreApplication::installTranslator(&translator);

    lumarcsim::Simulator sim(lumarcsim::DefaultScenario());
    std::string error;
    EXPECT_TRUE(sim.Start({}, &error)) << error;
    setenv("LUMARC_SERIAL_PORTS", sim.SerialPath().c_str(), 1);
    setenv("LUMARC_HID_SOCKETS", sim.HidSocketPath().c_str(), 1);

    std::map<QString, PressResult> results;
    {
        MessageRecorder messages;
        CMainFrame frame;
        frame.show();
        QApplication::processEvents();

        CPageBase* device = frame.PageHost()->Page(0);
        auto* ports = device->findChild<QComboBox*>(ControlName(device::kPortSelect));
        ports->setCurrentIndex(
            ports->findText(QString::fromStdString(sim.SerialPath()), Qt::MatchStartsWith));
        auto* connectButton = device->findChild<QPushButton*>(ControlName(device::kConnect));
        const QString connectCaption = connectButton->text();
        connectButton->click();
        *connected = CConnectionState::Instance().Connected();
        EXPECT_NE(connectButton->text(), connectCaption);

        for (const PageSlot& slot : PageTable()) {
            frame.PageHost()->ShowPage(slot.slot);
            QApplication::processEvents();
            CPageBase* page = frame.PageHost()->Page(slot.slot);
            for (QPushButton* button : page->findChildren<QPushButton*>()) {
                if (button == connectButton || !button->isVisibleTo(page) || !button->isEnabled()) {
                    continue;
                }
                const QString key =
                    QString::fromUtf8(slot.treeText) + QLatin1Char('/') + button->objectName();
                SCOPED_TRACE(key.toStdString());
                PressResult& result = results[key];
                result.restingCaption = button->text();
                button->click();
                QApplication::processEvents();
                result.toggled = button->text() != result.restingCaption;
                if (!result.toggled) {
                    continue;
                }
                result.toggledCaption = button->text();
                button->click();
                result.cameBack = WaitUntil(
                    [&] { return button->isEnabled() && button->text() == result.restingCaption; });
            }
        }
        frame.PageHost()->StopAllWorkers();
    }
    RF_DisconnectDev();
    SetLogWindow(nullptr);
    unsetenv("LUMARC_SERIAL_PORTS");
    unsetenv("LUMARC_HID_SOCKETS");
    QCoreApplication::removeTranslator(&translator);
    return results;
}

TEST(LanguageButtons, EveryButtonDoesTheSameInChineseAsInEnglish) {
    bool connectedEn = false;
    bool connectedZh = false;
    const std::map<QString, PressResult> english =
        PressEveryButton(QStringLiteral("en"), &connectedEn);
    const std::map<QString, PressResult> chinese =
        PressEveryButton(QStringLiteral("zh_CN"), &connectedZh);
    EXPECT_TRUE(connectedEn);
    EXPECT_TRUE(connectedZh) << "Connect connected nothing in Chinese";

    // The buttons that start and stop something are found by the English run.
    const QString request = QStringLiteral("DeviceSet/") + ControlName(device::kRequest);
    const QString repeat = QStringLiteral("ID Card/") + ControlName(kIdCardRepeat);
    ASSERT_TRUE(english.contains(request));
    ASSERT_TRUE(english.contains(repeat));
    EXPECT_TRUE(english.at(request).toggled);
    EXPECT_TRUE(english.at(repeat).toggled);

    ASSERT_EQ(english.size(), chinese.size());
    for (const auto& [key, en] : english) {
        SCOPED_TRACE(key.toStdString());
        ASSERT_TRUE(chinese.contains(key));
        const PressResult& zh = chinese.at(key);
        EXPECT_EQ(zh.toggled, en.toggled);
        EXPECT_EQ(zh.cameBack, en.cameBack);
        if (en.toggled) {
            EXPECT_TRUE(en.cameBack);
            EXPECT_FALSE(HasCjk(en.toggledCaption)) << en.toggledCaption.toStdString();
        }
        if (zh.toggled) {
            EXPECT_TRUE(HasCjk(zh.toggledCaption)) << zh.toggledCaption.toStdString();
            EXPECT_TRUE(HasCjk(zh.restingCaption)) << zh.restingCaption.toStdString();
        }
    }
}

}  // namespace
