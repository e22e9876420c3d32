// Every page in the window sizes an operator meets, in both languages: each control is inside
// its page (so inside the viewport or reachable by scrolling), shows its whole text, and no
// visible text is left in the other language. The window's geometry and splitters come back.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTranslator>
#include <QTreeWidget>

#include "shell/dialog_layout.h"
#include "shell/language.h"
#include "shell/left_tree.h"
#include "shell/main_frame.h"
#include "shell/message_box.h"
#include "shell/page_base.h"
#include "shell/page_host.h"

namespace {

// The pages both the fit test and the translation test walk through. A page whose slot is missing
// here is neither measured nor searched for leftover text.
constexpr int kSlots[] = {0, 2, 3, 4, 5, 6, 9, 12};

// Installs the console's translation for `language` while it lives.
class Language {
  public:
    explicit Language(const QString& language) {
        loaded_ = translator_.load(QStringLiteral(":/i18n/lumarcsoft_%1.qm").arg(language));
        // Installed even when loading failed, in which case texts stay as they are in the source.
        // A test that depends on the translation therefore has to check Loaded() first.
        QCoreApplication::installTranslator(&translator_);
    }
    // Takes the translator out of the application before the member itself is destroyed, so the
    // next language starts without it.
    ~Language() { QCoreApplication::removeTranslator(&translator_); }
    bool Loaded() const { return loaded_; }

  private:
    QTranslator translator_;
    bool loaded_ = false;
};

// The texts a widget shows, with where they come from.
std::vector<std::pair<QString, QString>> ShownTexts(QWidget* root) {
    std::vector<std::pair<QString, QString>> texts;
    const auto add = [&texts](const QWidget* widget, const QString& text) {
        // Blank texts are dropped, so a label used as a spacer or holding just an icon is not
        // judged for its language.
        if (!text.trimmed().isEmpty()) {
            texts.emplace_back(widget->objectName() + QStringLiteral(" (") +
                                   QString::fromLatin1(widget->metaObject()->className()) +
                                   QStringLiteral(")"),
                               text);
        }
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren() leaves out the root itself, which may carry a text of its own.
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // isVisibleTo() asks whether the widget would show if the root did, so the result does not
        // depend on the root being on screen. The root is exempt from the test.
        if (!widget->isVisibleTo(root) && widget != root) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            add(widget, label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            add(widget, button->text());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            add(widget, group->title());
        } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            if (!tree->isHeaderHidden()) {
                for (int c = 0; c < tree->columnCount(); ++c) {
                    add(widget, tree->headerItem()->text(c));
                }
            }
            // The iterator also reaches items inside collapsed groups, so their texts are checked
            // without expanding the tree. For items just column 0 is read, while the header is
            // read in full.
            for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
                add(widget, (*it)->text(0));
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // An editable box may hold values typed by the operator, so just fixed choices count
            // as captions.
            if (!combo->isEditable()) {
                for (int i = 0; i < combo->count(); ++i) {
                    add(widget, combo->itemText(i));
                }
            }
        }
    }
    return texts;
}

bool HasCjk(const QString& text) {
    // The ranges take in East Asian punctuation and full-width forms as well as the characters
    // themselves. One hit is enough: "ID 卡" counts, and so does a text whose sole such character
    // is the full-width colon.
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return cjk.match(text).hasMatch();
}

// Texts that read the same in Chinese: names of standards, cards, algorithms and fields, hex,
// numbers and units.
bool SameInEveryLanguage(const QString& text) {
    // The anchors and the repeated group demand that the whole text is made of listed pieces. "Key
    // A" passes as "Key", a space and "A"; "Key type" fails at the "t". An empty text does not
    // match, because at least one piece is required. Adding a short lower-case piece would let
    // many English words through.
    static const QRegularExpression technical(QStringLiteral(
        "^(?:[\\s\\d.,:;/()|+\\-=<>%_*#]|0x[0-9A-Fa-f]+|[0-9A-F]{2,}|ISO\\d+(?:-\\d)?|MIFARE|One|"
        "Ultralight|UID|KEY|Key|A|B|AFI|DSFID|DES|3DES|ECB|CBC|XOR|APDU|ATS|ATQA|ATQB|SAK|SAM\\d?|"
        "C\\d|QM318|ID|LED|Kb/s|kb/s|ms|CAP|NUM|SCRL|Lumarc|LumarcSoft|Soft|V\\d[\\d.]*|"
        "DEC|HEX|IV|PPS|COM\\d*|HID|USB|N|E|O|M|S|V|/dev/\\S+)+$"));
    return technical.match(text).hasMatch();
}

// Whether this machine has one of the page font's families. Fontconfig stands in another
// family for a missing one, with other widths, so the fit would be measured in a font no
// operator sees.
::testing::AssertionResult PageFontInstalled() {
    const QFont font = PageFont();
    // QFontInfo reports the family really used, while QFont keeps the families asked for.
    // Comparing the two reveals a substitution.
    const QString used = QFontInfo(font).family();
    if (font.families().contains(used)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "the fit is measured in the page font (" << font.families().join(", ").toStdString()
           << "), but this machine has none of them and uses \"" << used.toStdString()
           << "\": install fonts-wqy-microhei (scripts/setup.sh)";
}

// Parameters are the language and the window size. The frame is not a fixture member, because it
// has to be created after the translation, inside the test body.
class PageFitTest : public ::testing::TestWithParam<std::tuple<const char*, QSize>> {
  protected:
    MessageRecorder messages_;
};

// Needs the page font installed (fonts-wqy-microhei, scripts/setup.sh): text widths are
// measured in it.
TEST_P(PageFitTest, EveryControlOfEveryPageCanBeReachedAndReadsWhole) {
    // Checked first, since every width measured below would be meaningless in a substitute font.
    ASSERT_TRUE(PageFontInstalled());
    const auto& [language, size] = GetParam();
    Language translation{QString::fromLatin1(language)};
    ASSERT_TRUE(translation.Loaded());
    CMainFrame frame;
    frame.resize(size);
    frame.show();
    QApplication::processEvents();

    // Every item of the tree reads whole in the tree's pane, groups expanded.
    QTreeWidget* tree = frame.TreeView()->Tree();
    // Items under a collapsed group have no valid rectangle, so the groups must be open and laid
    // out before visualItemRect() is asked.
    tree->expandAll();
    QApplication::processEvents();
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        const QRect rect = tree->visualItemRect(*it);
        // The right edge the row needs: its indented start, the icon, 8 pixels more and the text.
        // With x = 20, a 24 pixel icon and a text of 100 this is 152, which the viewport must
        // offer.
        const int needed = rect.x() + tree->iconSize().width() + 8 +
                           tree->fontMetrics().horizontalAdvance((*it)->text(0));
        EXPECT_LE(needed, tree->viewport()->width()) << (*it)->text(0).toStdString();
    }

    for (int slot : kSlots) {
        SCOPED_TRACE(slot);
        frame.PageHost()->ShowPage(slot);
        // Lets the newly shown page and its scroll area settle; sizes read earlier could be those
        // from before the layout.
        QApplication::processEvents();
        CPageBase* page = frame.PageHost()->Page(slot);
        QScrollArea* scroll = frame.PageHost()->PageScroll(slot);
        ASSERT_NE(scroll, nullptr);
        ASSERT_TRUE(page->isVisible());
        // The page is never squeezed below what its controls need; the rest scrolls.
        EXPECT_GE(page->width(), page->minimumSizeHint().width());
        EXPECT_GE(page->height(), page->minimumSizeHint().height());
        // The scroll range must equal the overflow exactly. A page 900 wide in a viewport of 820
        // gives 80; one that just fits gives 0, so no bar moves without need and no edge stays out
        // of reach.
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(),
                  std::max(0, page->width() - scroll->viewport()->width()));
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(),
                  std::max(0, page->height() - scroll->viewport()->height()));
        // A page larger than its window fills it.
        EXPECT_GE(page->width(), scroll->viewport()->width());

        for (QWidget* control : page->findChildren<QWidget*>()) {
            // Skips controls the page keeps hidden and the helper widgets that Qt creates inside
            // its own classes, whose names begin with "qt_".
            if (!control->isVisibleTo(page) ||
                control->objectName().startsWith(QLatin1String("qt_"))) {
                continue;
            }
            const std::string name = control->objectName().toStdString();
            // A control may sit inside a group box, where its own position is relative to that
            // box; mapTo() turns it into page coordinates.
            const QRect inPage(control->mapTo(page, QPoint(0, 0)), control->size());
            EXPECT_TRUE(page->rect().contains(inPage)) << name;
            // A box with a length limit shows all it may hold.
            if (auto* edit = qobject_cast<QLineEdit*>(control);
                edit != nullptr && edit->maxLength() < kUnlimitedLength) {
                EXPECT_GE(edit->width(), FullWidth(*edit)) << name;
            }
            // A word is never broken over two lines.
            if (auto* label = qobject_cast<QLabel*>(control);
                label != nullptr && !label->text().trimmed().contains(QLatin1Char(' '))) {
                EXPECT_GE(label->contentsRect().width(),
                          label->fontMetrics().horizontalAdvance(label->text().trimmed()))
                    << name << " " << label->text().toStdString();
            }
            if (qobject_cast<QLabel*>(control) != nullptr ||
                qobject_cast<QAbstractButton*>(control) != nullptr) {
                EXPECT_GE(control->width(), control->minimumSizeHint().width()) << name;
                EXPECT_GE(control->height(), control->minimumSizeHint().height()) << name;
            }
        }
        // The page's controls apart from frames never cover one another.
        std::vector<QWidget*> placed;
        // Looks at direct children alone, so a control inside a group box is not compared with
        // those outside. Group boxes are left out because controls may lie within their outline.
        for (QObject* child : page->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget != nullptr && widget->isVisibleTo(page) &&
                qobject_cast<QGroupBox*>(widget) == nullptr) {
                placed.push_back(widget);
            }
        }
        for (std::size_t i = 0; i < placed.size(); ++i) {
            // Starting at i + 1 compares each pair once and no control with itself: three controls
            // give (0,1), (0,2) and (1,2).
            for (std::size_t j = i + 1; j < placed.size(); ++j) {
                // Touching is allowed: a 10 pixel wide control at x = 0 ends at column 9 and does
                // not intersect one that starts at 10.
                EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
                    << placed[i]->objectName().toStdString() << " / "
                    << placed[j]->objectName().toStdString();
            }
        }
    }
}

// Two languages times three sizes make six runs, each with a frame of its own.
INSTANTIATE_TEST_SUITE_P(WindowSizes, PageFitTest,
                         ::testing::Combine(::testing::Values("en", "zh_CN"),
                                            ::testing::Values(QSize(1024, 700), QSize(1280, 800),
                                                              QSize(1920, 1080))),
                         [](const auto& info) {
                             const QSize size = std::get<1>(info.param);
                             // Yields names such as zh_CN_1280x800. GoogleTest accepts letters,
                             // digits and underscores here and needs each name to be unique.
                             return std::string(std::get<0>(info.param)) + "_" +
                                    std::to_string(size.width()) + "x" +
                                    std::to_string(size.height());
                         });

TEST(Translation, ChineseLeavesNoVisibleTextInEnglishAndEnglishNoneInChinese) {
    MessageRecorder messages;
    for (const char* language : {"zh_CN", "en"}) {
        SCOPED_TRACE(language);
        const bool chinese = qstrcmp(language, "zh_CN") == 0;
        // The translation and the frame both end with the loop pass, the frame first, so the
        // second language is not mixed with texts of the first.
        Language translation{QString::fromLatin1(language)};
        ASSERT_TRUE(translation.Loaded());
        CMainFrame frame;
        frame.show();
        QApplication::processEvents();

        std::vector<std::pair<QString, QString>> texts;
        for (int slot : kSlots) {
            frame.PageHost()->ShowPage(slot);
            QApplication::processEvents();
            auto pageTexts = ShownTexts(frame.PageHost()->Page(slot));
            texts.insert(texts.end(), pageTexts.begin(), pageTexts.end());
        }
        auto treeTexts = ShownTexts(frame.TreeView());
        texts.insert(texts.end(), treeTexts.begin(), treeTexts.end());
        for (QAction* menu : frame.menuBar()->actions()) {
            texts.emplace_back(QStringLiteral("menu"), menu->text());
            // The menus are read through their actions, as they belong neither to a page nor to
            // the tree. Each entry of the menu bar must open a menu; a plain action there would
            // give a null menu().
            for (QAction* item : menu->menu()->actions()) {
                texts.emplace_back(QStringLiteral("menu item"), item->text());
            }
        }
        // Guards against an empty success: if the collection broke and found next to nothing, the
        // loop below would pass without having checked much.
        ASSERT_GT(texts.size(), 100u);
        for (const auto& [where, text] : texts) {
            if (chinese) {
                EXPECT_TRUE(HasCjk(text) ||
                            SameInEveryLanguage(QString(text).remove(QLatin1Char('&'))))
                    << where.toStdString() << ": \"" << text.toStdString() << "\"";
            } else {
                EXPECT_FALSE(HasCjk(text))
                    << where.toStdString() << ": \"" << text.toStdString() << "\"";
            }
        }
    }
}

TEST(Translation, MisspelledSexLabelIsCorrectedInChinese) {
    Language translation{QStringLiteral("zh_CN")};
    ASSERT_TRUE(translation.Loaded());
    // The misspelled text is the lookup key and has to stay as it is in the source. translate()
    // returns the key itself when it finds no entry, so a changed key or context makes this fail.
    EXPECT_EQ(QCoreApplication::translate("cDlgIDCard", "姓别："), QStringLiteral("性别："));
}

TEST(Captions, AboutBoxAndMessageBoxShowTheirTextsWhole) {
    for (const char* language : {"en", "zh_CN"}) {
        SCOPED_TRACE(language);
        Language translation{QString::fromLatin1(language)};
        CAboutDlg about;
        about.show();
        QApplication::processEvents();
        for (QLabel* label : about.findChildren<QLabel*>()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
    }

    // A short text must not squeeze the caption into an ellipsis.
    const QString caption = QStringLiteral("LumarcSoft: MIFARE One value block backup");
    QMessageBox box(QMessageBox::Warning, caption, QStringLiteral("Done."), QMessageBox::Ok);
    // Called before show(), so the box already opens at the widened size. It is shown without
    // exec(), which would wait for a click.
    FitCaption(box);
    box.show();
    QApplication::processEvents();
    EXPECT_GE(box.width(), CaptionWidth(caption, box.font()));
    box.close();
}

// An option beats the setting, and the setting beats the system locale. A locale without its own
// translation, such as German, ends up at English.
TEST(Language, OptionThenSettingThenSystemLocale) {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        const char* option;
        const char* setting;
        QLocale system;
        // Empty stands for a refused option. An unknown option is not passed over in favour of the
        // setting: "fr" with the valid setting "en" still gives no language.
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {"", "", chinese, QStringLiteral("zh_CN")},
        {"", "", german, QStringLiteral("en")},
        {"", "en", chinese, QStringLiteral("en")},
        {"", "zh_CN", german, QStringLiteral("zh_CN")},
        {"", "fr", chinese, QStringLiteral("zh_CN")},  // an unknown setting is ignored
        {"en", "zh_CN", chinese, QStringLiteral("en")},
        {"zh_CN", "en", german, QStringLiteral("zh_CN")},
        {"fr", "en", german, std::nullopt},  // an unknown option is an error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + "/" + c.setting);
        EXPECT_EQ(
            ChooseLanguage(QString::fromLatin1(c.option), QString::fromLatin1(c.setting), c.system),
            c.chosen);
    }
}

TEST(WindowState, GeometryAndSplittersComeBackInTheNextRun) {
    MessageRecorder messages;
    QList<int> outer;
    QList<int> inner;
    {
        CMainFrame frame;
        // Holds just while the settings contain no window state, so anything left there by another
        // test or run would make it fail.
        EXPECT_FALSE(frame.RestoreWindowState());  // nothing saved yet: start-up size stays
        frame.resize(1100, 760);
        frame.show();
        QApplication::processEvents();
        frame.OuterSplitter()->setSizes({260, 800});
        frame.InnerSplitter()->setSizes({420, 250});
        // setSizes() shares out the space really available, so the result can differ from the
        // numbers asked for. The sizes are read back and those are compared later.
        outer = frame.OuterSplitter()->sizes();
        inner = frame.InnerSplitter()->sizes();
        frame.close();  // closing saves
    }
    // A second frame in the same process stands for the next run; what it knows of the first can
    // come just from the stored state.
    CMainFrame again;
    EXPECT_TRUE(again.RestoreWindowState());
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.size(), QSize(1100, 760));
    EXPECT_EQ(again.OuterSplitter()->sizes(), outer);
    EXPECT_EQ(again.InnerSplitter()->sizes(), inner);
}

// A program ended by a signal never closes its window: the state is saved when it changes.
TEST(WindowState, GeometrySavedWhenItChangesSurvivesAnEndWithoutClosing) {
    MessageRecorder messages;
    {
        CMainFrame frame;
        frame.show();
        QApplication::processEvents();
        frame.resize(1000, 720);
        // Taken right after the resize, this is the exact value the frame is expected to store on
        // its own.
        const QByteArray wanted = frame.saveGeometry();
        QElapsedTimer timer;
        timer.start();
        // Keeps the event loop turning until the stored geometry matches, since the save happens
        // some time after the change. After 20 seconds it gives up without an error here; the
        // checks on the second frame then report the failure.
        while (QSettings().value(QStringLiteral("MainWindow/geometry")).toByteArray() != wanted &&
               timer.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // The frame goes without a close event, as in a program killed by SIGTERM.
    }
    CMainFrame again;
    EXPECT_TRUE(again.RestoreWindowState());
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.size(), QSize(1000, 720));
}

}  // namespace
