// The message log view (bottom pane): wrapping, scrolls vertically, the operator may edit it.
#pragma once

#include <QPlainTextEdit>

class CViewBottomInfo : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit CViewBottomInfo(QWidget* parent = nullptr);
};
