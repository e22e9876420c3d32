// The "MIFARE One" page: card search, two block groups (read a sector, write single blocks),
// the value-block commands, and the access conditions of a sector trailer.
#pragma once

#include <array>
#include <cstdint>

#include "access_conditions.h"
#include "shell/page_base.h"

class QLabel;
class QComboBox;
class QGroupBox;

class CDlgMifareOne : public CPageBase {
    Q_OBJECT

  public:
    explicit CDlgMifareOne(QWidget* host);

    // A control of the table or of the access grid, by identifier.
    QWidget* Item(int id) const;

    struct AuthResult {
        uint32_t status;
        int sector;
    };
    // Authenticates the sector chosen beside `keyBoxId` (1040, 1051 or 1056) with the key in it.
    AuthResult AuthSelectedSector(int keyBoxId);

    void ShowBlockAccess(int block, int position);
    void ShowTrailerAccess();
    void ComposeAccessBits();
    void DecodeAccessBits(uint8_t byte7, uint8_t byte8);

  private:
    struct BlockGroup {
        bool lower;
        int keyBox;
        int readSector;
        int rowBoxes[3];
        int keyABox, accessBox, keyBBox;
        int writeButtons[4];
    };
    static const BlockGroup kUpperGroup;
    static const BlockGroup kLowerGroup;

    void CreateAccessGrid();
    void OnSearchCard();
    void ReadSector(const BlockGroup& group);
    void WriteGroupBlock(const BlockGroup& group, int row);

    void FillValueBlockLists();
    void OnValueInit();
    void OnValueRead();
    void OnValueChange(bool increase);
    void OnValueBackup();
    void OnRadixToggled(bool decimal);
    bool AuthValueBlock(uint32_t* block);
    void ShowValue(uint32_t value);
    bool DecimalShown() const;

    QGroupBox* accessGroup_ = nullptr;
    std::array<QComboBox*, 4> accessLists_{};  // data blocks 0-2, trailer
    bool decoding_ = false;
};
