// The ID card page against the simulated reader under the identity-card reader protocol.

#include <WltRS.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include "lumarc.h"
#include "lumarcsim/simulator.h"
#include "pages/common/status_report.h"
#include "pages/smartcard/id_card_page.h"
#include "portrait.h"
#include "shell/result_log.h"
#include "sim_connect.h"

namespace fs = std::filesystem;
using namespace idcard;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the event loop until `done` holds; false after a generous bound, so a broken page fails
// instead of hanging.
bool WaitFor(const std::function<bool()>& done) {
    // A steady clock keeps the bound at 30 seconds even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested before the deadline and before any event is handled, so one that
    // already holds returns true at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Gives each test its own folder, a running simulator with one card, an open connection and a
// shown page whose log lines land in log_. The current folder, the XDG_CACHE_HOME variable, the
// log window and the reader connection belong to the whole process, so TearDown has to put each of
// them back for the next test.
class IdCardPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // string.
        std::string tmpl = (fs::path(::testing::TempDir()) / "idcardXXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        previousDir_ = fs::current_path();
        fs::current_path(dir_);
        // The photo's files belong in the user's cache folder, here one of the test's own.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        // The value is copied before setenv, which may invalidate the pointer from getenv. An
        // empty optional records that the variable was not set, which differs from being set to an
        // empty string.
        previousCache_ = cache != nullptr ? std::optional<std::string>(cache) : std::nullopt;
        setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);

        lumarcsim::Scenario scenario;
        // Tests take this card away and put it back under the name "id".
        scenario.cards = {lumarcsim::MakeIdCard("id")};
        sim_ = std::make_unique<lumarcsim::Simulator>(std::move(scenario));
        std::string error;
        ASSERT_TRUE(sim_->Start({}, &error)) << error;
        // The last argument selects the protocol: 2 is the one that reads identity cards, and 1 is
        // used below for the refusal.
        ASSERT_TRUE(testsupport::ConnectToSimulator(*sim_, lumarcsim::Transport::Hid, 2));

        // Set before the page exists, so whatever the page logs is captured.
        SetLogWindow(&log_);
        host_.resize(900, 700);
        page_ = new cDlgIDCard(&host_);
        page_->show();
        // A child widget counts as visible only when its parents are shown too, so the isVisible
        // checks depend on this call.
        host_.show();
    }

    void TearDown() override {
        // The page goes first, while the connection and the log still exist for a worker that is
        // finishing. Deleting it also takes it out of host_, which would otherwise delete it
        // again. A null page_ is fine here.
        delete page_;  // stops and joins a running worker
        SetLogWindow(nullptr);
        RF_DisconnectDev();
        // TearDown also runs after a failed assertion in SetUp, when the simulator may not have
        // been created.
        if (sim_)
            sim_->Stop();
        // Leave the test folder before it is removed, or the process would be left in a folder
        // that no longer exists.
        fs::current_path(previousDir_);
        if (previousCache_) {
            setenv("XDG_CACHE_HOME", previousCache_->c_str(), 1);
        } else {
            unsetenv("XDG_CACHE_HOME");
        }
        fs::remove_all(dir_);
    }

    QString Box(int id) const { return page_->Control<QLineEdit>(id)->text(); }
    QLabel* Photo() const { return page_->Control<QLabel>(1160); }
    QPushButton* ReadButton() const { return page_->Control<QPushButton>(1153); }
    QPushButton* RepeatButton() const { return page_->Control<QPushButton>(1157); }

    // Empty parts are skipped, so an empty log gives an empty list and not a list with one empty
    // line.
    QStringList LogLines() const { return log_.toPlainText().split('\n', Qt::SkipEmptyParts); }
    // Repeated worker lines fold into one line with a count.
    int CountLines(const QString& line) const {
        int count = 0;
        for (const QString& shown : LogLines()) {
            // Adds up the folded counts: a line shown once with a count of 3 and again later on
            // its own gives 4. Tests can then wait for a number of events however the log happened
            // to fold them.
            const auto [text, times] = SplitRepeat(shown);
            count += text == line ? times : 0;
        }
        return count;
    }

    // Fills every box with a marker, so a test sees which ones a read clears.
    void MarkBoxes() {
        // The marker is neither blank nor a decoded value, so a box that a read left alone still
        // shows it.
        for (int id : {kNameBox, kSexBox, kNationBox, kBirthBox, kAddressBox, kIdNumberBox,
                       kAuthorityBox, kValidityBox, kPassNumberBox, kIssueCountBox, kCardTypeBox}) {
            page_->Control<QLineEdit>(id)->setText(QStringLiteral("old"));
        }
    }

    lumarcsim::CardSpec DefaultCard() const { return lumarcsim::MakeIdCard("id"); }

    fs::path dir_;
    fs::path previousDir_;
    std::optional<std::string> previousCache_;
    std::unique_ptr<lumarcsim::Simulator> sim_;
    QPlainTextEdit log_;
    QWidget host_;
    cDlgIDCard* page_ = nullptr;
};

// The decoded photo is the portrait the simulated card carries.
void ExpectPortrait(const QLabel* photo) {
    // An ASSERT here only leaves this helper, and the calling test goes on with its next line.
    ASSERT_TRUE(photo->isVisible());
    const QImage image = photo->pixmap().toImage();
    ASSERT_EQ(image.size(), QSize(WLT_PHOTO_WIDTH, WLT_PHOTO_HEIGHT));
    struct Point {
        int x, y;
        wlt::Rgb colour;
    };
    // The points run from the top to near the bottom of the picture and cover four different
    // areas, so a blank picture or one with a single colour cannot pass.
    const Point points[] = {{3, 3, wlt::kPortraitBackground},
                            {34, 66, wlt::kPortraitSkin},
                            {51, 28, wlt::kPortraitHair},
                            {10, 122, wlt::kPortraitJacket}};
    for (const Point& p : points) {
        SCOPED_TRACE(::testing::Message() << "pixel " << p.x << "," << p.y);
        const QColor c = image.pixelColor(p.x, p.y);
        // Each channel may differ by up to 16 levels: a wanted 200 accepts 184 to 216.
        EXPECT_NEAR(c.red(), p.colour[0], 16);
        EXPECT_NEAR(c.green(), p.colour[1], 16);
        EXPECT_NEAR(c.blue(), p.colour[2], 16);
    }
}

// Before the first read the photo label is visible but holds no picture. The results are checked
// right after the click without WaitFor, because a single read is complete when click returns.
TEST_F(IdCardPageTest, ReadCardShowsEveryFieldAndThePhoto) {
    EXPECT_TRUE(Photo()->isVisible());
    EXPECT_TRUE(Photo()->pixmap().isNull());

    ReadButton()->click();

    EXPECT_EQ(LogLines(), QStringList{ResultLine(0) + " - read the identity card"});
    // Blank padding is kept to the full width of each field.
    EXPECT_EQ(Box(kNameBox), QStringLiteral("李明") + QString(13, u' '));
    EXPECT_EQ(Box(kSexBox), QStringLiteral("男"));
    EXPECT_EQ(Box(kNationBox), QStringLiteral("汉族"));
    EXPECT_EQ(Box(kBirthBox), QStringLiteral("19900101"));
    // The address field is 35 characters wide, and its unused tail is kept as blanks.
    EXPECT_EQ(Box(kAddressBox).size(), 35);
    EXPECT_TRUE(
        Box(kAddressBox).startsWith(QStringLiteral("北京市东城区景山前街4号院3号楼2单元501室 ")));
    EXPECT_EQ(Box(kIdNumberBox), QStringLiteral("110101199001010015"));
    EXPECT_EQ(Box(kAuthorityBox), QStringLiteral("北京市公安局东城分局") + QString(5, u' '));
    EXPECT_EQ(Box(kValidityBox), QStringLiteral("2020010120400101"));
    // A field that is blank on the card shows its blanks, nine here. An empty string would instead
    // mean that the box was cleared.
    EXPECT_EQ(Box(kPassNumberBox), QString(9, u' '));
    EXPECT_EQ(Box(kIssueCountBox), QString(2, u' '));
    EXPECT_EQ(Box(kCardTypeBox), QStringLiteral(" "));

    // The photo is decoded through files in the cache folder, removed once it is shown;
    // nothing is written into the current folder.
    ExpectPortrait(Photo());
    EXPECT_FALSE(fs::exists(dir_ / "id.wlt"));
    EXPECT_FALSE(fs::exists(dir_ / "id.bmp"));
    // The folder itself stays; only the files in it are gone.
    ASSERT_TRUE(fs::is_directory(dir_ / "cache" / "lumarc"));
    EXPECT_TRUE(fs::is_empty(dir_ / "cache" / "lumarc"));
}

TEST_F(IdCardPageTest, ResidencePermitShowsItsThreeFields) {
    // The first card has to leave before the permit is added, so that the read can only find the
    // permit.
    ASSERT_TRUE(sim_->RemoveCard("id"));
    sim_->AddCard(lumarcsim::MakeResidencePermitCard("permit"));

    ReadButton()->click();

    EXPECT_EQ(LogLines(), QStringList{ResultLine(0) + " - read the identity card"});
    EXPECT_EQ(Box(kNameBox), QStringLiteral("陈家豪") + QString(12, u' '));
    EXPECT_EQ(Box(kSexBox), QStringLiteral("男"));
    EXPECT_EQ(Box(kNationBox), QStringLiteral("未知"));  // the permit carries no nation
    EXPECT_EQ(Box(kIdNumberBox), QStringLiteral("810000199508070037"));
    // These three fields are blank on the ordinary card and filled on the permit.
    EXPECT_EQ(Box(kPassNumberBox), QStringLiteral("H60382915"));
    EXPECT_EQ(Box(kIssueCountBox), QStringLiteral("01"));
    EXPECT_EQ(Box(kCardTypeBox), QStringLiteral("J"));
    ExpectPortrait(Photo());
}

TEST_F(IdCardPageTest, FailedReadClearsEveryBoxAndHidesThePhoto) {
    // A good read comes first so that there is a visible photo to hide. The markers go in after
    // it, because a successful read would overwrite them.
    ReadButton()->click();
    ASSERT_TRUE(Photo()->isVisible());
    MarkBoxes();
    ASSERT_TRUE(sim_->RemoveCard("id"));

    ReadButton()->click();

    // 0xFF is the status of a read that finds no card. The log still holds the line of the first
    // read, so only the last one is compared.
    EXPECT_EQ(LogLines().last(), ResultLine(0xFF) + " - read the identity card");
    for (int id : {kNameBox, kSexBox, kNationBox, kBirthBox, kAddressBox, kIdNumberBox,
                   kAuthorityBox, kValidityBox, kPassNumberBox, kIssueCountBox, kCardTypeBox}) {
        // The boxes must be empty, not filled with blanks as for an unused field.
        EXPECT_EQ(Box(id), QString()) << "box " << id;
    }
    EXPECT_FALSE(Photo()->isVisible());
}

// A photo that cannot be stored does not fail the read: its message comes first, the result line
// still reports 0, and the text boxes are filled. Only the photo is hidden.
TEST_F(IdCardPageTest, PhotoFileNotCreatableShowsTextOnly) {
    // A file in the way of the cache folder makes it uncreatable, whoever runs the test.
    fs::create_directory(dir_ / "cache");
    std::ofstream(dir_ / "cache" / "lumarc") << "in the way";

    ReadButton()->click();

    EXPECT_EQ(LogLines(),
              (QStringList{"ID card photo: cannot create the folder " +
                               QString::fromStdString((dir_ / "cache" / "lumarc").string()) + ".",
                           ResultLine(0) + " - read the identity card"}));
    EXPECT_EQ(Box(kIdNumberBox), QStringLiteral("110101199001010015"));
    EXPECT_FALSE(Photo()->isVisible());
}

// Under the reader's other protocol the identity-card command is unknown: the log says which
// protocol identity cards need.
TEST_F(IdCardPageTest, ARefusalUnderTheOtherProtocolNamesTheIdReaderProtocol) {
    // SetUp connected under protocol 2, so that connection is closed before a new one is opened
    // under protocol 1.
    RF_DisconnectDev();
    ASSERT_TRUE(testsupport::ConnectToSimulator(*sim_, lumarcsim::Transport::Hid, 1));
    ReadButton()->click();
    // The list is compared whole, so the hint must follow the status line and appear just once.
    EXPECT_EQ(LogLines(), (QStringList{pages::StatusLine(0x02) + " - read the identity card",
                                       "Identity cards are read under the \"ID Reader\" "
                                       "protocol: choose it in Protocol on the device page and "
                                       "connect again."}));
}

TEST_F(IdCardPageTest, UndecodablePhotoShowsNoStaleBitmap) {
    // Puts a real picture in the label, so that the null pixmap at the end proves it was removed
    // and not merely never set.
    ReadButton()->click();
    ASSERT_FALSE(Photo()->pixmap().isNull());
    ASSERT_TRUE(sim_->RemoveCard("id"));
    auto card = DefaultCard();
    // 600 equal bytes that do not decode to a picture; the card's text stays as it was.
    card.photo.assign(600, 0x5A);
    sim_->AddCard(card);

    ReadButton()->click();

    // The read itself succeeded, so the label stays visible but empty. After a failed read it is
    // hidden instead.
    EXPECT_TRUE(Photo()->isVisible());
    EXPECT_TRUE(Photo()->pixmap().isNull());
}

// Runs the worker through no card, card present, reader error and recovery, then stops it and
// starts again. The worker sets the pace, so each stage waits for a log line or a state before the
// next change is made.
TEST_F(IdCardPageTest, RepeatedReadCountsAcrossCardRemovedAndPresented) {
    ASSERT_TRUE(sim_->RemoveCard("id"));
    // The worker's failure lines carry the status code.
    const QString noCard = QStringLiteral("Not Find Card! (0x00FF)");
    auto success = [](int s, int f) {
        return QString::asprintf("ID CARD Repeat test SUCCESS: %d, FAILURE: %d", s, f);
    };

    RepeatButton()->click();
    EXPECT_EQ(RepeatButton()->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(ReadButton()->isEnabled());
    // Several failures are let through first, to show that those before the first success stay out
    // of its count.
    ASSERT_TRUE(WaitFor([&] { return CountLines(noCard) >= 3; }));
    EXPECT_EQ(Box(kNameBox), QString());

    // The first success of the run counts 1 and 0, whatever came before.
    ASSERT_TRUE(sim_->InsertCard("id"));
    // Waiting for the second success ensures that the line of the first is already in the log.
    ASSERT_TRUE(WaitFor([&] { return CountLines(success(2, 0)) >= 1; }));
    // A named copy of the list, because the iterators below must not point into a temporary.
    QStringList lines = LogLines();
    const auto firstSuccess = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.startsWith(QStringLiteral("ID CARD Repeat test"));
    });
    // Must stop the test here, since the next line dereferences the iterator.
    ASSERT_NE(firstSuccess, lines.end());
    EXPECT_EQ(*firstSuccess, success(1, 0));
    // The counter line does not by itself show that the photo has arrived, so the picture is
    // waited for separately.
    ASSERT_TRUE(WaitFor([&] { return !Photo()->pixmap().isNull(); }));
    EXPECT_EQ(Box(kIdNumberBox), QStringLiteral("110101199001010015"));
    ExpectPortrait(Photo());

    // A reader error counts as a failure and clears the boxes.
    lumarcsim::Fault fault;
    fault.kind = lumarcsim::FaultKind::ReaderStatus;
    fault.readerStatus = 0x80;
    // Reads now end in reader status 0x80, which the log shows as 0x0080, until the faults are
    // cleared.
    sim_->InjectFaultOnCommand(fault, 0x2002);
    ASSERT_TRUE(WaitFor(
        [&] { return CountLines(QStringLiteral("Unknow Error! (0x0080: Unknow error!)")) >= 1; }));
    sim_->ClearFaults();
    // How many reads hit the fault depends on timing, so no fixed number is expected. The failure
    // total of the newest counter line must equal the logged reader errors: two such lines need
    // "FAILURE: 2". The last line has to be a counter line, which also shows that reads succeed
    // again.
    ASSERT_TRUE(WaitFor([&] {
        return LogLines().last().startsWith(QStringLiteral("ID CARD Repeat test")) &&
               LogLines().last().endsWith(QString::asprintf(
                   "FAILURE: %d",
                   CountLines(QStringLiteral("Unknow Error! (0x0080: Unknow error!)"))));
    }));

    RepeatButton()->click();
    // The caption changes at the click, while the worker may still be finishing its read. The
    // buttons are checked only once RepeatRunning is false.
    EXPECT_EQ(RepeatButton()->text(), QStringLiteral("Read Repeat"));
    ASSERT_TRUE(WaitFor([&] { return !page_->RepeatRunning(); }));
    EXPECT_TRUE(ReadButton()->isEnabled());
    EXPECT_TRUE(RepeatButton()->isEnabled());

    // A new run counts from zero again.
    log_.clear();
    RepeatButton()->click();
    ASSERT_TRUE(WaitFor([&] { return CountLines(success(1, 0)) == 1; }));
    RepeatButton()->click();
    ASSERT_TRUE(WaitFor([&] { return !page_->RepeatRunning(); }));
}

TEST_F(IdCardPageTest, PageDestroyedWhileRepeatingStopsTheWorker) {
    RepeatButton()->click();
    // A first success shows that the worker is really reading when the page is destroyed.
    ASSERT_TRUE(WaitFor([&] { return log_.toPlainText().contains(QStringLiteral("SUCCESS")); }));
    delete page_;  // joins the worker; it must not touch the page afterwards
    // Keeps TearDown from deleting the page a second time.
    page_ = nullptr;
    // Handles events still queued by the worker, so that one aimed at the destroyed page would
    // show up inside this test.
    QCoreApplication::processEvents();
    // The library is free again for the next caller.
    std::array<std::uint8_t, kTextBlockSize> text{};
    std::array<std::uint8_t, kPhotoSize> photo{};
    std::int32_t length = 0;
    // A direct read succeeds only if the worker has let go of the reader and the connection has
    // outlived the page.
    EXPECT_EQ(RF_IDCard_ReadInfo(text.data(), photo.data(), &length), RF_OK);
}

}  // namespace
