// The DES/3DES calculator page: DES and two-key triple-DES cryptograms in ECB and CBC mode,
// and the XOR of a byte string, worked out by hand. It never talks to the reader.
#pragma once

#include <cstdint>

#include "crypto/des.h"
#include "shell/page_base.h"

class QLineEdit;
class QPlainTextEdit;

class CDlgToolDES : public CPageBase {
    Q_OBJECT

  public:
    explicit CDlgToolDES(QWidget* host);

    // Character limits of the boxes: with them the byte buffers below can never overflow.
    static constexpr int kKeyChars = 32;
    static constexpr int kVectorChars = 16;
    static constexpr int kDataChars = 512;

  private:
    void RunEcb(DesMode mode);
    void RunCbc(DesMode mode);
    void CalXor();

    // Key, then data; shows the first fault and returns false.
    bool ReadKeyAndData();
    bool ReadVector();
    // Shows the result and logs what was done (never the key or the data: they may be secret).
    void ShowResult(const QString& what);
    void ShowError(const char* text);

    QLineEdit* keyBox_ = nullptr;
    QLineEdit* vectorBox_ = nullptr;
    QPlainTextEdit* dataBox_ = nullptr;
    QPlainTextEdit* resultBox_ = nullptr;

    // Refilled from the boxes on every press.
    std::uint8_t keyBytes_[32] = {};
    std::uint32_t keyCount_ = 0;
    std::uint8_t vectorBytes_[16] = {};
    std::uint8_t dataBytes_[512] = {};
    std::uint32_t dataCount_ = 0;
};
