// The start-up baseline: a minimal Qt main window (menu bar, status bar, one text pane), built
// with the console's flags and timed the same way, exec to first paint.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>

#include "shell/first_paint.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    window.setCentralWidget(new QPlainTextEdit(&window));
    window.resize(1280, 800);
    ExitAtFirstPaintIfAsked(&window);
    window.show();
    return QApplication::exec();
}
