// Which reader the console is connected to, for everything that shows it (the status bar).
// The device page reports every change; anyone may listen.
#pragma once

#include <QObject>
#include <QString>

struct ReaderConnection {
    QString name;      // the device's name in the library's list
    QString port;      // its path
    QString protocol;  // the protocol as the device page names it
};

class CConnectionState : public QObject {
    Q_OBJECT

  public:
    static CConnectionState& Instance();

    void SetConnected(const ReaderConnection& reader);
    void SetDisconnected();

    bool Connected() const { return connected_; }
    const ReaderConnection& Reader() const { return reader_; }

    // The status bar's text: "Not connected" or the reader, its port and protocol.
    QString Text() const;

  signals:
    void Changed();

  private:
    CConnectionState() = default;

    bool connected_ = false;
    ReaderConnection reader_;
};
