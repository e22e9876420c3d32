// The APDU history list shared by the ISO14443-4 and the ISO7816 pages: one row per distinct
// command text ("Send", "Receive", "States"), found again by its exact text.
#pragma once

#include <cstdint>
#include <functional>

#include <QPoint>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

class CApduHistory {
  public:
    // Sends the command in `apdu` (`*length` bytes, buffer of kApduSize bytes); on return the
    // buffer holds the response and `*length` its byte count when the status is 0.
    using Exchange = std::function<std::uint32_t(std::uint8_t* apdu, std::int32_t* length)>;
    static constexpr int kApduSize = 512;

    // Sets up the list's columns and look.
    explicit CApduHistory(QTreeWidget* list);

    // The "Send" button: empty text does nothing; otherwise the row of `text` (found or
    // appended) gets the outcome: the response and what its status word means ("OK" only for
    // a success), and the log names the command, `target` (what it went to) and the status
    // word. Text that does not convert to 1 to 512 bytes is refused: the row is marked
    // "Error", status 1 is logged, nothing is sent.
    void Send(const QString& text, const QString& target, const Exchange& exchange);

    // Removes the first selected row, if any.
    void DeleteFirstSelected();

    // The "Send" text of the row at `viewportPos`; empty when no row is there.
    QString CommandAt(const QPoint& viewportPos) const;

    QTreeWidget* List() const { return list_; }

  private:
    QTreeWidgetItem* FindOrAppend(const QString& text);

    QTreeWidget* list_;
};
