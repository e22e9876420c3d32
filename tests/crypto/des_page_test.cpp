/*
 * Drives the DES tool page through its own widgets: fill the boxes, press a button by its caption,
 * then read the result box, the log and the recorded messages. Faulty input for the cipher buttons
 * is expected in a message, while the XOR button reports its faults in the log. Most tests use a
 * page built alone by the fixture; the last one opens it inside the whole console window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "crypto/dlg_tool_des.h"
#include "shell/main_frame.h"
#include "shell/message_box.h"
#include "shell/page_host.h"
#include "shell/result_log.h"

namespace {

// The order of the members matters, since they are destroyed in reverse. page_ goes before host_,
// its parent, so it has left the parent's child list before host_ deletes its children. log_ comes
// first and so outlives the page that writes to it.
class DesPage : public ::testing::Test {
  protected:
    DesPage() {
        SetLogWindow(&log_);
        page_.show();
    }
    // Runs before the members are destroyed, so the log window is unset while log_ still exists.
    ~DesPage() override { SetLogWindow(nullptr); }

    // The boxes are found by object name, and findChild gives null if the name or the type does
    // not match.
    QLineEdit* Key() { return page_.findChild<QLineEdit*>("idc_1132"); }
    QLineEdit* Vector() { return page_.findChild<QLineEdit*>("idc_1014"); }
    QPlainTextEdit* Data() { return page_.findChild<QPlainTextEdit*>("idc_1127"); }
    QPlainTextEdit* Result() { return page_.findChild<QPlainTextEdit*>("idc_1128"); }
    // Compares the whole caption, because "Encrypt" is also the beginning of "Encrypt CBC". FAIL()
    // marks the test as failed but returns only from this function, so the calling test goes on.
    void Press(const char* text) {
        for (QPushButton* button : page_.findChildren<QPushButton*>()) {
            if (button->text() == QLatin1String(text)) {
                button->click();
                return;
            }
        }
        FAIL() << "no button " << text;
    }
    // Without a vector argument the box is emptied, so nothing stays behind from an earlier case.
    void Fill(const char* key, const char* data, const char* vector = "") {
        Key()->setText(QString::fromLatin1(key));
        Data()->setPlainText(QString::fromLatin1(data));
        Vector()->setText(QString::fromLatin1(vector));
    }

    QPlainTextEdit log_;
    MessageRecorder messages_;
    QWidget host_;
    CDlgToolDES page_{&host_};
};

TEST_F(DesPage, StartsEmptyWithItsLimits) {
    ASSERT_NE(Key(), nullptr);
    ASSERT_NE(Vector(), nullptr);
    ASSERT_NE(Data(), nullptr);
    ASSERT_NE(Result(), nullptr);
    EXPECT_TRUE(Key()->text().isEmpty());
    EXPECT_TRUE(Vector()->text().isEmpty());
    EXPECT_TRUE(Data()->toPlainText().isEmpty());
    EXPECT_TRUE(Result()->toPlainText().isEmpty());

    // 24 key bytes cannot be pasted: the box takes 32 hex digits, 16 bytes. Blanks do not
    // count, so a spaced key fits whole.
    Key()->insert(QString(48, QLatin1Char('1')));
    // 48 digits are refused as a whole, not cut to 32 as the data box would do with its own limit.
    EXPECT_EQ(Key()->text(), "");
    // 47 characters, but only 32 of them are digits, so the key is exactly full. The single digit
    // inserted next would be the 33rd.
    const QString spacedKey = QStringLiteral("11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00");
    Key()->insert(spacedKey);
    EXPECT_EQ(Key()->text(), spacedKey);
    Key()->insert(QStringLiteral("1"));
    EXPECT_EQ(Key()->text(), spacedKey);
    Vector()->insert(QString(20, QLatin1Char('2')));
    EXPECT_EQ(Vector()->text(), "");
    Vector()->insert(QStringLiteral("12 34 56 78 90 ab cd ef"));
    EXPECT_EQ(Vector()->text(), "12 34 56 78 90 ab cd ef");
    Key()->clear();
    Vector()->clear();

    // A paste past the data limit is cut to it; typing at the limit adds nothing.
    Data()->insertPlainText(QString(600, QLatin1Char('3')));
    EXPECT_EQ(Data()->toPlainText(), QString(512, QLatin1Char('3')));
    // With the cursor at the start, a typed letter that got in would push a digit out or make the
    // text longer; either would show in the comparison.
    Data()->moveCursor(QTextCursor::Start);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(Data(), &typed);
    EXPECT_EQ(Data()->toPlainText(), QString(512, QLatin1Char('3')));

    // Below the limit a paste in the middle keeps what fits, in place.
    Data()->setPlainText(QString(510, QLatin1Char('0')));
    QTextCursor cursor = Data()->textCursor();
    cursor.setPosition(4);
    Data()->setTextCursor(cursor);
    Data()->insertPlainText(QStringLiteral("ABCD"));
    // 510 digits leave room for two, so "AB" goes in at position 4 and "CD" is dropped: 6 + 506 =
    // 512.
    EXPECT_EQ(Data()->toPlainText(), QStringLiteral("0000AB") + QString(506, QLatin1Char('0')));
}

// The checks run key, data, vector and stop at the first fault, so most rows carry later faults
// that must stay unmentioned. An empty box or an odd number of digits is an input error, as with
// the 15-digit key. Whole bytes in the wrong number are a length error, as with the 6-byte key or
// the 10-byte data.
TEST_F(DesPage, InputFaultsShowTheFirstMessageOnly) {
    struct Case {
        const char* key;
        const char* data;
        const char* vector;
        const char* button;
        const char* message;
    };
    const char* k8 = "0123456789abcdef";
    const char* d8 = "4E6F772069732074";
    const Case cases[] = {
        // key before data before vector
        {"", "zz", "1", "Encrypt CBC", "Key Input Error!"},
        {"0123456789ABCDE", "zz", "1", "Decrypt CBC", "Key Input Error!"},
        {"01 23 45 67 89 AB", "zz", "1", "Encrypt CBC", "Key Length Error!"},
        {"0123456789ABCDEF01234567", "zz", "1", "Encrypt", "Key Length Error!"},
        {k8, "", "1", "Encrypt CBC", "Data Input Error!"},
        {k8, "4E6F77206973207", "1", "Decrypt", "Data Input Error!"},
        {k8, "4E6F7720697320746865", "1", "Encrypt CBC", "Data Length Error!"},
        {k8, "000102030405060708090A0B", "", "Decrypt", "Data Length Error!"},
        {k8, d8, "", "Encrypt CBC", "Vector Input Error!"},
        {k8, d8, "123", "Decrypt CBC", "Vector Input Error!"},
        {k8, d8, "12345678", "Encrypt CBC", "Vector Length Error!"},
        {"0123456789abcdef0123456789abcdef", d8, "12 34 56 78", "Decrypt CBC",
         "Vector Length Error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " key=" + c.key + " data=" + c.data +
                     " vector=" + c.vector);
        Fill(c.key, c.data, c.vector);
        // A marker text: if it is still there after the press, the fault has left the result box
        // alone.
        Result()->setPlainText(QStringLiteral("earlier"));
        messages_.Clear();
        Press(c.button);
        ASSERT_EQ(messages_.Messages().size(), 1U);
        EXPECT_EQ(messages_.Messages()[0].text, QLatin1String(c.message));
        EXPECT_EQ(messages_.Messages()[0].icon, MsgIcon::Error);
        EXPECT_EQ(messages_.Messages()[0].buttons, MsgButtons::Ok);
        EXPECT_EQ(Data()->toPlainText(), QLatin1String(c.data));
        EXPECT_EQ(Result()->toPlainText(), QStringLiteral("earlier"));
    }
    EXPECT_TRUE(log_.toPlainText().isEmpty());
}

// The same 24 bytes twice: as a user might type them, in lower case with blanks, and as the page
// shows them after decryption.
const char* const kMessage = "4e6f7720 69732074 68652074 696d6520 666f7220 616c6c20";
const char* const kMessageHex = "4E6F77206973207468652074696D6520666F7220616C6C20";

TEST_F(DesPage, EcbAndCbcGivePublishedResultsAndRoundTrip) {
    struct Case {
        const char* key;
        const char* vector;
        const char* encrypt;
        const char* decrypt;
        const char* cipher;
    };
    const Case cases[] = {
        {"01 23 45 67 89 ab cd ef", "", "Encrypt", "Decrypt",
         "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53"},
        {"0123456789ABCDEFFEDCBA9876543210", "", "Encrypt", "Decrypt",
         "D80A0D8B2BAE5E4E6A0094171ABCFC2775D2235A706E232C"},
        {"0123456789abcdef", "1234567890abcdef", "Encrypt CBC", "Decrypt CBC",
         "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6"},
        // equal halves behave as single DES in CBC too
        {"0123456789ABCDEF0123456789ABCDEF", "1234567890ABCDEF", "Encrypt CBC", "Decrypt CBC",
         "E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.encrypt) + " " + c.key);
        Fill(c.key, kMessage, c.vector);
        Press(c.encrypt);
        EXPECT_EQ(Result()->toPlainText(), QLatin1String(c.cipher));
        // Pressed again, the same result: the vector box starts every press afresh.
        Press(c.encrypt);
        EXPECT_EQ(Result()->toPlainText(), QLatin1String(c.cipher));
        // CBC changes the vector as it works, but the box must keep the text as it was typed.
        EXPECT_EQ(Vector()->text(), QLatin1String(c.vector));

        // The ciphertext becomes the next input, while key and vector stay as they are for the way
        // back.
        Data()->setPlainText(Result()->toPlainText());
        Press(c.decrypt);
        EXPECT_EQ(Result()->toPlainText(), QLatin1String(kMessageHex));
        EXPECT_TRUE(messages_.Messages().empty());
    }
}

// Each operation leaves a line saying what it did, never the key or the data.
TEST_F(DesPage, EachOperationLogsWhatItDid) {
    Fill("0123456789abcdef", kMessage, "1234567890abcdef");
    for (const char* button : {"Encrypt", "Decrypt", "Encrypt CBC", "Decrypt CBC"}) {
        Press(button);
    }
    // The key length alone moves the same button from DES to 3DES. The vector left in its box
    // plays no part in ECB.
    Key()->setText(QStringLiteral("0123456789ABCDEFFEDCBA9876543210"));
    Press("Encrypt");
    EXPECT_EQ(log_.toPlainText().split('\n', Qt::SkipEmptyParts),
              (QStringList{"DES ECB encrypt: 24 bytes with a 8-byte key.",
                           "DES ECB decrypt: 24 bytes with a 8-byte key.",
                           "DES CBC encrypt: 24 bytes with a 8-byte key.",
                           "DES CBC decrypt: 24 bytes with a 8-byte key.",
                           "3DES ECB encrypt: 24 bytes with a 16-byte key."}));
}

TEST_F(DesPage, TwoKeyCbcRoundTripsAcrossTheWholeBuffer) {
    // 256 bytes, the most the data box can hold.
    QString data;
    // Each byte value once, as two digits with a leading zero: 5 becomes "05". That makes 512
    // digits, which just fit the box.
    for (int i = 0; i < 256; ++i) {
        data += QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0'));
    }
    Key()->setText(QStringLiteral("00112233445566778899aabbccddeeff"));
    Vector()->setText(QStringLiteral("0001020304050607"));
    Data()->setPlainText(data);
    Press("Encrypt CBC");
    const QString cipher = Result()->toPlainText();
    EXPECT_EQ(cipher.size(), 512);
    EXPECT_NE(cipher, data.toUpper());
    Data()->setPlainText(cipher);
    Press("Decrypt CBC");
    EXPECT_EQ(Result()->toPlainText(), data.toUpper());
    EXPECT_TRUE(messages_.Messages().empty());
}

// All bytes are combined into one: 01 ^ 02 ^ 04 = 07. No key is filled in, and faulty data leaves
// the earlier result standing.
TEST_F(DesPage, CalXor) {
    struct Case {
        const char* data;
        const char* result;  // null: "Input Error!" in the log, result kept
    };
    const Case cases[] = {
        {"01 02 04", "07"},
        {"5a", "5A"},
        {"0102030405", "01"},  // no key and no multiple of 8
                               // needed
        {"FF FF", "00"},
        {"123", nullptr},
        {"", nullptr},
        {"0g", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        Data()->setPlainText(QString::fromLatin1(c.data));
        Result()->setPlainText(QStringLiteral("earlier"));
        log_.clear();
        Press("Cal XOR");
        if (c.result != nullptr) {
            EXPECT_EQ(Result()->toPlainText(), QLatin1String(c.result));
            // Blanks do not count: "01 02 04" has six digits, so the log must say 3 bytes.
            const int bytes = static_cast<int>(QString::fromLatin1(c.data).remove(' ').size() / 2);
            EXPECT_EQ(log_.toPlainText(), QStringLiteral("XOR of %1 bytes.\n").arg(bytes));
        } else {
            EXPECT_EQ(Result()->toPlainText(), QStringLiteral("earlier"));
            EXPECT_EQ(log_.toPlainText(), QStringLiteral("Input Error!\n"));
        }
    }
    EXPECT_TRUE(messages_.Messages().empty());
}

TEST(DesPageInConsole, TreeItemShowsItAndEscapeLeavesItShown) {
    MessageRecorder messages;
    CMainFrame frame;
    frame.show();
    CLumarcSoftView* host = frame.PageHost();
    ASSERT_TRUE(host->ShowPageForText(QStringLiteral("DES/3DES")));
    auto* page = qobject_cast<CDlgToolDES*>(host->CurrentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());

    auto* key = page->findChild<QLineEdit*>("idc_1132");
    key->setText(QStringLiteral("0123"));
    key->setFocus();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // A key that the line edit does not accept is passed on to its parents, so page and window
    // could both react to Escape. Neither may close, and the typed key must stay.
    QApplication::sendEvent(key, &escape);
    EXPECT_TRUE(page->isVisible());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(key->text(), QStringLiteral("0123"));
    // The frame is destroyed at the end of this scope, so the log window is unset first.
    SetLogWindow(nullptr);
}

}  // namespace
