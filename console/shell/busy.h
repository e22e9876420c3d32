// "Busy…" in the status bar and a busy cursor while the GUI thread talks to the reader.
//
// The page handlers call the library on the GUI thread, so the window cannot repaint during an
// exchange. The first exchange of a handler therefore paints "Busy…" at once and sets the busy
// cursor; both go back when the event loop runs again, that is when the handler has returned.
#pragma once

class QStatusBar;
class QString;

// The status bar that shows "Busy…" (null: none). Set by the main window.
void SetBusyStatusBar(QStatusBar* bar);

// Called when an exchange with the reader starts (the library's frame trace). On the GUI thread
// it shows the busy state until control returns to the event loop; elsewhere it does nothing.
void NoteReaderExchange();

// Whether the busy state is showing.
bool ReaderBusy();

// The status bar's idle text.
QString ReadyText();
QString BusyText();
