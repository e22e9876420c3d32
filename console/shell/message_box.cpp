/*
 * Turns a MessageRequest into a MsgAnswer, either through an installed handler or by running a
 * modal QMessageBox. ShowMessage and ConfirmIrreversible both go through AskMessage, which settles
 * the caption and passes the request to Show. Show asks the one handler shared by the whole
 * process first and builds a box only when that handler is empty. MessageRecorder is built on the
 * same switch: it installs its own handler and puts the earlier one back when it ends.
 */
#include "message_box.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QStringList>

namespace {

// Returned by reference so that SetMessageHandler can replace the stored function in place. It
// starts out empty, which means real boxes are shown.
MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}

QMessageBox::StandardButtons ToStandard(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::Ok:
            return QMessageBox::Ok;
        case MsgButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MsgButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MsgButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MsgButtons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
    }
    // Reached only by a value outside the enumerators. With no default label above, a compiler
    // that checks enum switches can report a newly added enumerator.
    return QMessageBox::Ok;
}

QMessageBox::Icon ToStandard(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::None:
            return QMessageBox::NoIcon;
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Error:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Stands in for an operator who accepts: for YesNo it gives Yes, where DefaultAnswer gives No. The
// default branch covers Ok and OkCancel.
MsgAnswer FirstButton(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
            return MsgAnswer::Yes;
        case MsgButtons::RetryCancel:
            return MsgAnswer::Retry;
        default:
            return MsgAnswer::Ok;
    }
}

}  // namespace

// Picks the answer that commits to least among the buttons the box has. YesNo has no Cancel, so it
// yields No, while YesNoCancel yields Cancel.
MsgAnswer DefaultAnswer(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::Ok:
            return MsgAnswer::Ok;
        case MsgButtons::YesNo:
            return MsgAnswer::No;
        default:
            return MsgAnswer::Cancel;
    }
}

namespace {

QMessageBox::StandardButton ToStandard(MsgAnswer answer) {
    switch (answer) {
        case MsgAnswer::Ok:
            return QMessageBox::Ok;
        case MsgAnswer::Cancel:
            return QMessageBox::Cancel;
        case MsgAnswer::Yes:
            return QMessageBox::Yes;
        case MsgAnswer::No:
            return QMessageBox::No;
        case MsgAnswer::Retry:
            return QMessageBox::Retry;
    }
    return QMessageBox::NoButton;
}

}  // namespace

std::unique_ptr<QMessageBox> BuildMessageBox(QWidget* parent, const MessageRequest& request) {
    auto box = std::make_unique<QMessageBox>(ToStandard(request.icon), request.caption,
                                             request.text, ToStandard(request.buttons), parent);
    if (request.defaultButton) {
        box->setDefaultButton(ToStandard(*request.defaultButton));
    }
    // Comes after construction because the width is measured from the window title, which the
    // constructor sets from the caption.
    FitCaption(*box);
    return box;
}

namespace {

MsgAnswer Show(QWidget* parent, const MessageRequest& request) {
    // An installed handler replaces the box completely: its answer is returned unchecked, and
    // `parent` goes unused.
    if (Handler()) {
        return Handler()(request);
    }
    const std::unique_ptr<QMessageBox> box = BuildMessageBox(parent, request);
    switch (box->exec()) {
        case QMessageBox::Ok:
            return MsgAnswer::Ok;
        case QMessageBox::Cancel:
            return MsgAnswer::Cancel;
        case QMessageBox::Yes:
            return MsgAnswer::Yes;
        case QMessageBox::No:
            return MsgAnswer::No;
        case QMessageBox::Retry:
            return MsgAnswer::Retry;
        // Any other result means no known button was chosen, so it counts as a dismissed box.
        default:
            return DefaultAnswer(request.buttons);
    }
}

}  // namespace

MsgAnswer ShowMessage(QWidget* parent, const QString& text, const QString& caption,
                      MsgButtons buttons, MsgIcon icon) {
    return AskMessage(parent, MessageRequest{text, caption, buttons, icon, std::nullopt});
}

MsgAnswer AskMessage(QWidget* parent, MessageRequest request) {
    if (request.caption.isEmpty()) {
        request.caption = QStringLiteral("LumarcSoft");
    }
    return Show(parent, request);
}

bool ConfirmIrreversible(QWidget* parent, const QString& text) {
    // Enter declines because No is the default button, and any answer but Yes counts as refusal. A
    // MessageRecorder with an empty queue still answers Yes, since FirstButton does not look at
    // defaultButton.
    return AskMessage(parent, {text, {}, MsgButtons::YesNo, MsgIcon::Warning, MsgAnswer::No}) ==
           MsgAnswer::Yes;
}

int CaptionWidth(const QString& caption, const QFont& font) {
    // The title bar's icon and buttons take about this much beside the caption.
    constexpr int kTitleBarExtras = 160;
    // Measured in bold on a copy, so the caller's font is untouched. A caption 200 pixels wide in
    // bold gives 200 + 160 = 360.
    QFont titleFont = font;
    titleFont.setBold(true);
    return QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarExtras;
}

void FitCaption(QMessageBox& box) {
    // A message box sizes itself by its text alone, so a short text clips a long caption: a
    // spacer across the grid's bottom row holds the box at the caption's width.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    // Row rowCount() is one past the last, so this adds a row of zero height spanning every
    // column. The grid takes ownership of the spacer. Each call adds another row, so call it once
    // per box, after its title is set.
    grid->addItem(new QSpacerItem(CaptionWidth(box.windowTitle(), box.font()), 0,
                                  QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    // The old handler is moved out before the new one is stored; the other order would lose it.
    MessageHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

MessageRecorder::MessageRecorder() {
    // The handler captures `this`, so it must not be called once the recorder is gone. It does not
    // forward to the previous handler.
    previous_ = SetMessageHandler([this](const MessageRequest& request) {
        messages_.push_back(request);
        // Queued answers are used first in, first out, one per message, and are not checked
        // against the buttons of the request.
        if (answers_.empty()) {
            return FirstButton(request.buttons);
        }
        const MsgAnswer answer = answers_.front();
        answers_.pop_front();
        return answer;
    });
}

// Nested recorders must end in reverse order of creation. If the outer one ended first, the inner
// one would later reinstall a handler that points to the destroyed outer recorder.
MessageRecorder::~MessageRecorder() {
    SetMessageHandler(std::move(previous_));
}

QStringList MessageRecorder::Texts() const {
    QStringList texts;
    for (const MessageRequest& m : messages_) {
        texts << m.text;
    }
    return texts;
}
