// The one way pages show message boxes.
//
// Normally a modal QMessageBox. Tests (and the headless screenshot run) install a handler that
// sees every request and answers it at once, so no modal loop is ever entered. GUI thread only.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

class QFont;
class QMessageBox;
class QWidget;

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgAnswer { Ok, Cancel, Yes, No, Retry };

struct MessageRequest {
    QString text;
    QString caption;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    // The button Enter presses; unset: the box's first button.
    std::optional<MsgAnswer> defaultButton;
};

// Shows `text`; an empty caption becomes the program title "LumarcSoft".
MsgAnswer ShowMessage(QWidget* parent, const QString& text, const QString& caption = {},
                      MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);

// Shows `request` as given (an empty caption becomes the program title).
MsgAnswer AskMessage(QWidget* parent, MessageRequest request);

// The box ShowMessage would run for `request`, not yet shown (pictures of a dialog).
std::unique_ptr<QMessageBox> BuildMessageBox(QWidget* parent, const MessageRequest& request);

// Asks before an irreversible action: Yes/No with "No" as the default button. True for Yes.
bool ConfirmIrreversible(QWidget* parent, const QString& text);

// The answer a box gives when closed without a choice (Escape, window close).
MsgAnswer DefaultAnswer(MsgButtons buttons);

// Pixels a title bar needs to show `caption` whole in `font`, with its icon and buttons.
int CaptionWidth(const QString& caption, const QFont& font);
// Keeps `box` at least as wide as its caption needs.
void FitCaption(QMessageBox& box);

using MessageHandler = std::function<MsgAnswer(const MessageRequest&)>;

// Replaces the modal box with `handler` (an empty handler restores the box). Returns the
// previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);

// Test helper: while it lives, every message is recorded and answered from the queue of
// answers, or with the box's first button (Ok, Yes, Retry) once the queue is empty.
class MessageRecorder {
  public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void QueueAnswer(MsgAnswer answer) { answers_.push_back(answer); }
    const std::vector<MessageRequest>& Messages() const { return messages_; }
    QStringList Texts() const;
    void Clear() { messages_.clear(); }

  private:
    std::vector<MessageRequest> messages_;
    std::deque<MsgAnswer> answers_;
    MessageHandler previous_;
};
