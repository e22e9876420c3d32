// "Busy…" in the status bar and a busy cursor while the GUI thread talks to the reader.
//
// The page handlers call the library on the GUI thread, so the window cannot repaint during an
// exchange. So a press of a page's button paints "Busy…" at once and sets the busy cursor
// before its handler runs; both go back when the event loop runs again, that is when the
// handler has returned (a handler of a few milliseconds never shows it). The library's frame
// trace does the same for exchanges that no button started.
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

// Whether the busy state is showing.
bool ReaderBusy();

// The status bar's idle text.
QString ReadyText();
QString BusyText();
