// The message log view (bottom pane): wrapping, scrolls vertically, read-only. Each line's time
// shows in a margin on the left; the log can be saved, copied whole, cleared and filtered.
#pragma once

#include <QPlainTextEdit>

class QAction;

class CViewBottomInfo : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit CViewBottomInfo(QWidget* parent = nullptr);

    // "Save Log…", "Copy All", "Clear Log", "Errors Only": for the window's menu.
    QList<QAction*> LogActions() const;

    // Asks for a file and saves every line there; the outcome goes to the log.
    void SaveWithDialog();

    // Width of the time margin in pixels.
    int MarginWidth() const;
    // Paints the times of the visible lines into the margin (called by the margin widget).
    void PaintMargin(QPaintEvent* event);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void UpdateMarginWidth();

    QWidget* margin_ = nullptr;
    QAction* save_ = nullptr;
    QAction* copyAll_ = nullptr;
    QAction* clear_ = nullptr;
    QAction* errorsOnly_ = nullptr;
};
