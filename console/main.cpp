// LumarcSoft: the operator's console for contactless card readers.
//
// --lang en|zh_CN picks the language for this run; otherwise the "language" setting, otherwise
// the system's locale.
//
// LUMARC_SCREENSHOT=<file>: show the main window, write a picture of it to <file> and quit.
// Message boxes are then answered at once (and printed), as no one is there to close them.
// LUMARC_SCREENSHOT_SIZE=<width>x<height> sizes the window first, LUMARC_SCREENSHOT_PAGE=<tree
// item> (its English text, as in the tree's table) shows that page, LUMARC_SCREENSHOT_FRAMES=1
// shows the Frames view too, LUMARC_SCREENSHOT_DIALOG=restore-plan shows the Card menu's restore
// plan (of a typical card) over the window.
#include <csignal>
#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>

#include "pages/memory/card_file_actions.h"
#include "pages/memory/restore_plan.h"
#include "shell/first_paint.h"
#include "shell/frame_trace.h"
#include "shell/language.h"
#include "shell/left_tree.h"
#include "shell/main_frame.h"
#include "shell/message_box.h"
#include "shell/screenshot.h"

namespace {

// Selects the tree item whose untranslated text is `text`, as the operator's click would.
bool ChooseTreeItem(CMainFrame& frame, const QString& text) {
    QTreeWidget* tree = frame.TreeView()->Tree();
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        if ((*it)->data(0, kSourceTextRole).toString() == text) {
            if ((*it)->parent() != nullptr) {
                (*it)->parent()->setExpanded(true);
            }
            tree->setCurrentItem(*it);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A dump past the file size limit (ulimit -f) is a failed write the page reports and whose
    // partial file it removes, not the end of the console.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lumarc"));
    QApplication::setApplicationName(QStringLiteral("LumarcSoft"));
    // Ties the windows to the installed lumarcsoft.desktop (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("lumarcsoft"));
    QApplication::setWindowIcon(ProgramIcon());

    QCommandLineParser parser;
    const QCommandLineOption langOption(QStringLiteral("lang"),
                                        QStringLiteral("Language of the console: en or zh_CN."),
                                        QStringLiteral("language"));
    parser.addOption(langOption);
    parser.addHelpOption();
    if (!parser.parse(QApplication::arguments())) {
        std::fprintf(stderr, "LumarcSoft: %s\n", qUtf8Printable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        parser.showHelp(0);
    }
    const std::optional<QString> language =
        ChooseLanguage(parser.value(langOption),
                       QSettings().value(QStringLiteral("language")).toString(), QLocale::system());
    if (!language) {
        std::fprintf(stderr, "LumarcSoft: unknown language \"%s\"; choose one of: %s\n",
                     qUtf8Printable(parser.value(langOption)),
                     qUtf8Printable(SupportedLanguages().join(QStringLiteral(", "))));
        return 2;
    }
    if (!InstallLanguage(app, *language)) {
        std::fprintf(stderr, "LumarcSoft: the %s translation is missing; texts stay as built\n",
                     qUtf8Printable(*language));
    }

    const QString screenshot = qEnvironmentVariable("LUMARC_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        SetMessageHandler([](const MessageRequest& request) {
            std::fprintf(stderr, "LumarcSoft: message box \"%s\": %s\n",
                         qUtf8Printable(request.caption), qUtf8Printable(request.text));
            return DefaultAnswer(request.buttons);
        });
    }

    CMainFrame frame;
    if (screenshot.isEmpty()) {
        frame.RestoreWindowState();
    } else {
        // A picture shows the window as a new operator first meets it, never a saved state.
        const QStringList size =
            qEnvironmentVariable("LUMARC_SCREENSHOT_SIZE").split(QLatin1Char('x'));
        if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0) {
            frame.resize(size[0].toInt(), size[1].toInt());
        }
    }
    ExitAtFirstPaintIfAsked(&frame);
    frame.show();

    if (!screenshot.isEmpty()) {
        const QString page = qEnvironmentVariable("LUMARC_SCREENSHOT_PAGE");
        if (!page.isEmpty() && !ChooseTreeItem(frame, page)) {
            std::fprintf(stderr, "LumarcSoft: no page \"%s\" in the tree\n", qUtf8Printable(page));
            return 2;
        }
        if (qEnvironmentVariable("LUMARC_SCREENSHOT_FRAMES") == QLatin1String("1")) {
            frame.FramesDock()->show();
        }
        const QString dialog = qEnvironmentVariable("LUMARC_SCREENSHOT_DIALOG");
        if (!dialog.isEmpty() && dialog != QLatin1String("restore-plan")) {
            std::fprintf(stderr, "LumarcSoft: no dialog \"%s\" to picture\n",
                         qUtf8Printable(dialog));
            return 2;
        }
        QTimer::singleShot(0, &frame, [&frame, screenshot, dialog] {
            bool saved = false;
            if (dialog.isEmpty()) {
                saved = SaveScreenshot(&frame, screenshot);
            } else {
                const memory::RestorePlan plan = memory::PicturePlan();
                const auto box = BuildMessageBox(
                    &frame, {memory::PlanText(plan),
                             OperationTitle(CCardFileActions::Operation::MifareRestore),
                             MsgButtons::YesNo, MsgIcon::Question, MsgAnswer::No});
                saved = SaveScreenshotWithDialog(&frame, box.get(), screenshot);
            }
            if (!saved) {
                std::fprintf(stderr, "LumarcSoft: cannot write %s\n", qUtf8Printable(screenshot));
            }
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
