// The device settings page: choose and connect a reader, read its information and parameters,
// set parameters, beep and LEDs, send raw commands and run the automatic card request.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pages/device/card_request_worker.h"
#include "shell/busy.h"
#include "shell/page_base.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CDlgDeviceSet : public CPageBase {
    Q_OBJECT

  public:
    explicit CDlgDeviceSet(QWidget* host);
    ~CDlgDeviceSet() override;

    void StopWorkers() override;
    QString RunningJob() const override;

    // Handlers, one per button; public so the page can be driven without a mouse.
    void OnRefresh();
    void OnConnect();
    void OnInfoRead();
    void OnParamRead();
    void OnParamSet();
    void OnBeepSend();
    void OnTransceive();
    void OnClear();
    void OnRequest();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Called on the worker thread: keeps what the worker has to say for the GUI thread and asks
    // it, by a queued call, to take it.
    void PostFromWorker(std::string line, bool ended);
    // GUI thread: logs the worker's lines in order and, after its last one, returns to idle.
    // Invoked by name: the queued call is then built inside Qt, so the only data the two
    // threads share is the guarded outbox.
    Q_INVOKABLE void TakeWorkerOutput();
    // GUI thread: the automatic request met a closed link.
    Q_INVOKABLE void OnWorkerLinkLost();
    void OnRequestFinished();
    void SetConnectionControlsEnabled(bool enabled);
    void FillPortModes();
    // Lists the devices the library finds; their number, or -1 (after the message) for none.
    int ScanDevices();
    void ShowDisconnected();
    void OnLinkLost();

    QComboBox* portSelect_;
    QComboBox* portPara_;
    QComboBox* protocol_;
    QPushButton* refresh_;
    QPushButton* connect_;
    QPlainTextEdit* info_;
    QComboBox* rate_;
    QLineEdit* address_;
    QComboBox* workMode_;
    QComboBox* outStyle_;
    QLineEdit* requestTime_;
    QLineEdit* sleepTime_;
    QLineEdit* elseValue_;
    QCheckBox* beep_;
    QCheckBox* redLed_;
    QCheckBox* greenLed_;
    QComboBox* beepPattern_;
    QLineEdit* command_;
    QPushButton* transceive_;
    QPushButton* request_;

    // The page's state; the buttons' captions only show it, in the operator's language.
    bool connected_ = false;
    bool requesting_ = false;              // the automatic card request runs
    std::optional<BusyHold> requestBusy_;  // while the automatic request runs
    std::string connectedPath_;            // the device in use; empty when not connected
    std::string lostPath_;                 // the device whose link was lost, to reconnect to

    std::mutex outboxMutex_;
    std::vector<std::string> outbox_;  // guarded by outboxMutex_
    bool workerEnded_ = false;         // guarded by outboxMutex_
    // Last member: destroyed (stopped and joined) first.
    device::CardRequestWorker worker_;
};
