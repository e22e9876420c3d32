// "Busy…" in the status bar and a busy cursor while the console works with the reader.
//
// The page handlers call the library on the GUI thread, so the window cannot repaint during an
// exchange. So a press of a page's button paints "Busy…" at once and sets the busy cursor
// before its handler runs; both stay until the handler has returned, even if it lets the event
// loop run meanwhile. Work that goes on after its handler (a repeat loop, a Card-menu job)
// keeps a BusyHold until it ends. The library's frame trace shows the state for exchanges that
// nothing else covers, until the event loop runs again.
#pragma once

class QStatusBar;
class QString;
class QWidget;

// The status bar that shows "Busy…" (null: none). Set by the main window.
void SetBusyStatusBar(QStatusBar* bar);

// Shows the busy state until control returns to the event loop. On the GUI thread only;
// elsewhere it does nothing. Called for a button press in a page and by the frame trace.
void NoteReaderExchange();

// Watches `area` (the page host): a press of an enabled button in it shows the busy state
// before the button's handler runs.
void WatchForBusyHandlers(QWidget* area);

// Busy while it lives (GUI thread only; elsewhere it does nothing): a page keeps one from the
// start of a worker's run until the run has ended.
class BusyHold {
  public:
    BusyHold();
    ~BusyHold();
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;

  private:
    bool active_;
};

// Whether the busy state is showing.
bool ReaderBusy();

// The status bar's idle text.
QString ReadyText();
QString BusyText();
