/*
 * Shows the message log as read-only text with a strip of line times beside it, and offers actions
 * to save, copy, clear and filter the log. The strip is a child widget without logic of its own:
 * it hands painting back to the view, which knows where each text block lies. Scrolling and
 * repainting of the text drive the strip through updateRequest, while resizing and font changes
 * set its geometry again. The actions work through the functions of the result log, not on the
 * text in this widget.
 */
#include "bottom_info.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QStandardPaths>
#include <QTextBlock>

#include "result_log.h"

namespace {

// Forwards its paint events to the view, because the block geometry needed to place the times is
// protected in QPlainTextEdit. The view is its parent and therefore outlives it.
class TimeMargin : public QWidget {
  public:
    explicit TimeMargin(CViewBottomInfo* log) : QWidget(log), log_(log) {
        setObjectName(QStringLiteral("messageLogTimes"));
    }
    QSize sizeHint() const override { return {log_->MarginWidth(), 0}; }

  protected:
    void paintEvent(QPaintEvent* event) override { log_->PaintMargin(event); }

  private:
    CViewBottomInfo* log_;
};

}  // namespace

CViewBottomInfo::CViewBottomInfo(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("messageLog"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always present keeps the text width, and so the wrapping, from changing when
    // the log outgrows the pane.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Appended lines are not undoable: an undo must never take log lines away.
    setUndoRedoEnabled(false);
    // The log is the record of what happened: the operator reads, selects and copies it, and
    // Tab leaves it like any other read-only field.
    setReadOnly(true);
    // Must follow setReadOnly, which sets the interaction flags itself and would drop keyboard
    // selection.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);

    margin_ = new TimeMargin(this);
    // When the text scrolls by dy, the strip moves its pixels along and only the uncovered part is
    // repainted. Otherwise just the band level with the changed text is redrawn.
    connect(this, &QPlainTextEdit::updateRequest, margin_, [this](const QRect& rect, int dy) {
        if (dy != 0) {
            margin_->scroll(0, dy);
        } else {
            margin_->update(0, rect.y(), margin_->width(), rect.height());
        }
    });
    // Needs margin_, so it cannot move above the creation of the strip.
    UpdateMarginWidth();

    save_ = new QAction(tr("&Save Log..."), this);
    save_->setObjectName(QStringLiteral("actionSaveLog"));
    save_->setStatusTip(tr("Save every line of the message log to a file"));
    connect(save_, &QAction::triggered, this, &CViewBottomInfo::SaveWithDialog);

    copyAll_ = new QAction(tr("Copy &All"), this);
    copyAll_->setObjectName(QStringLiteral("actionCopyLog"));
    copyAll_->setStatusTip(tr("Copy every line of the message log, with its time"));
    connect(copyAll_, &QAction::triggered, this,
            [] { QApplication::clipboard()->setText(LogTextWithTimes()); });

    clear_ = new QAction(tr("C&lear Log"), this);
    clear_->setObjectName(QStringLiteral("actionClearLog"));
    clear_->setStatusTip(tr("Remove every line from the message log"));
    connect(clear_, &QAction::triggered, this, [] { ClearLog(); });

    errorsOnly_ = new QAction(tr("&Errors Only"), this);
    errorsOnly_->setObjectName(QStringLiteral("actionLogErrorsOnly"));
    errorsOnly_->setStatusTip(tr("Show only the lines that report an error"));
    errorsOnly_->setCheckable(true);
    // Uses toggled, not triggered, so that a change of the check mark made by code reaches the
    // filter as well.
    connect(errorsOnly_, &QAction::toggled, this, [](bool on) { SetLogErrorsOnly(on); });
}

// The actions stay owned by the view. Each menu that adds them shows the same objects, so the
// check mark of "Errors Only" agrees everywhere.
QList<QAction*> CViewBottomInfo::LogActions() const {
    return {save_, copyAll_, clear_, errorsOnly_};
}

void CViewBottomInfo::SaveWithDialog() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The name carries date and 24-hour time, so 14:07:09 ends in "-140709". Such names sort by
    // time and hold no colons, which some file systems reject.
    const QString name =
        QStringLiteral("lumarc-log-%1.txt")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    const QString path = QFileDialog::getSaveFileName(
        this, tr("Save Log"), QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(name),
        tr("Text files (*.txt);;All files (*)"));
    // An empty path means the dialog was cancelled; nothing is saved or logged.
    if (path.isEmpty()) {
        return;
    }
    QString error;
    if (SaveLog(path, &error)) {
        // Appended after the save has returned, so the saved file does not contain this line.
        AppendInfo(tr("Log saved to %1").arg(QDir::toNativeSeparators(path)));
    } else {
        // Both values go into one arg call, so a "%2" inside the path is not taken for a
        // placeholder.
        AppendInfo(tr("Log not saved to %1: %2").arg(QDir::toNativeSeparators(path), error));
    }
}

int CViewBottomInfo::MarginWidth() const {
    // Room for the time plus 8 pixels. PaintMargin ends the text 4 pixels before the right edge: a
    // time 80 wide gets a strip of 88 and is drawn from 4 to 84.
    return fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + 8;
}

void CViewBottomInfo::UpdateMarginWidth() {
    // Moves the text area right by the width of the strip, which is then laid into the freed
    // space. The top margin stays 0, so y means the same in both, as PaintMargin relies on.
    setViewportMargins(MarginWidth(), 0, 0, 0);
    const QRect r = contentsRect();
    margin_->setGeometry(r.left(), r.top(), MarginWidth(), r.height());
}

void CViewBottomInfo::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    UpdateMarginWidth();
}

void CViewBottomInfo::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // A new font changes the width of a time without any resize event.
    if (event->type() == QEvent::FontChange) {
        UpdateMarginWidth();
    }
}

void CViewBottomInfo::PaintMargin(QPaintEvent* event) {
    QPainter painter(margin_);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    // Top of the first visible block in viewport coordinates; it is negative when the block is
    // partly scrolled out.
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    const int lineHeight = fontMetrics().height();
    while (block.isValid() && top <= event->rect().bottom()) {
        const qreal height = blockBoundingRect(block).height();
        // Blocks above the area to repaint are not drawn, but their height still counts below.
        // Hidden blocks have height 0 and so shift nothing.
        if (block.isVisible() && top + height >= event->rect().top()) {
            painter.drawText(QRectF(0, top, margin_->width() - 4, lineHeight),
                             Qt::AlignRight | Qt::AlignVCenter, LineTime(block));
        }
        // Advances by the whole wrapped block: with rows of 15 pixels, a line wrapped onto three
        // rows adds 45, and its time stands beside the first row only.
        top += height;
        block = block.next();
    }
}

void CViewBottomInfo::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->addSeparator();
    menu->addActions(LogActions());
    menu->exec(event->globalPos());
    // The caller owns the standard menu. Deleting it leaves the log actions alive, since they
    // belong to the view.
    delete menu;
}
