#include "bottom_info.h"

CViewBottomInfo::CViewBottomInfo(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("messageLog"));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Appended lines are not undoable: an undo must never take log lines away.
    setUndoRedoEnabled(false);
}
