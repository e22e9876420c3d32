// The device settings page: choose and connect a reader, read its information and parameters,
// set parameters, beep and LEDs, send raw commands and run the automatic card request.
#pragma once

#include "pages/device/card_request_worker.h"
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
    // Back to idle once the worker has ended; runs on the GUI thread.
    void OnRequestFinished();
    void SetConnectionControlsEnabled(bool enabled);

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

    device::CardRequestWorker worker_;
};
