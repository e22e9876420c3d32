// The "Frames" view: the library's frame trace, live, in a dock of the main window.
//
// The library calls the trace callback on the thread that runs an export, in the middle of
// the exchange, so the callback only copies the line into a bounded queue and returns; the GUI
// thread shows the queued lines in batches. When the view is hidden the lines are not kept.
// The same callback tells the status bar that the GUI thread is talking to the reader.
#pragma once

#include <QDockWidget>

class QPlainTextEdit;

// Lines waiting for the view at most; more are dropped and counted.
inline constexpr int kFrameQueueLimit = 5000;
// Lines the view keeps; older ones scroll away.
inline constexpr int kFrameViewLines = 5000;

class CFramesDock : public QDockWidget {
    Q_OBJECT

  public:
    explicit CFramesDock(QWidget* parent = nullptr);
    ~CFramesDock() override;

    QPlainTextEdit* View();

    // Shows every line waiting now (GUI thread).
    void Flush();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QPlainTextEdit* view_ = nullptr;
};

// Installs the library's trace callback (once; it stays for the life of the program).
void InstallFrameTrace();

// Hands one trace line to the view, as the callback does (any thread, never waits).
void PostFrameLine(const char* line);
