// LumarcSoft: the operator's console for contactless card readers.
//
// LUMARC_SCREENSHOT=<file>: show the main window, write a picture of it to <file> and quit.
// Message boxes are then answered at once (and printed), as no one is there to close them.
#include <cstdio>

#include <QApplication>
#include <QTimer>

#include "shell/first_paint.h"
#include "shell/main_frame.h"
#include "shell/message_box.h"
#include "shell/screenshot.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LumarcSoft"));
    // Ties the windows to the installed lumarcsoft.desktop (its name and icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("lumarcsoft"));
    QApplication::setWindowIcon(ProgramIcon());

    const QString screenshot = qEnvironmentVariable("LUMARC_SCREENSHOT");
    if (!screenshot.isEmpty()) {
        SetMessageHandler([](const MessageRequest& request) {
            std::fprintf(stderr, "LumarcSoft: message box \"%s\": %s\n",
                         qUtf8Printable(request.caption), qUtf8Printable(request.text));
            return DefaultAnswer(request.buttons);
        });
    }

    CMainFrame frame;
    ExitAtFirstPaintIfAsked(&frame);
    frame.show();

    if (!screenshot.isEmpty()) {
        QTimer::singleShot(0, &frame, [&frame, screenshot] {
            const bool saved = SaveScreenshot(&frame, screenshot);
            if (!saved) {
                std::fprintf(stderr, "LumarcSoft: cannot write %s\n", qUtf8Printable(screenshot));
            }
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return QApplication::exec();
}
