// The "MIFARE One" page: card search, two block groups (read a sector, write single blocks),
// the value-block commands, and the access conditions of a sector trailer.
#pragma once

#include <array>
#include <cstdint>

#include <QString>

#include "access_conditions.h"
#include "pages/memory/access_conditions_grid.h"
#include "shell/page_base.h"
#include "trailer_keys.h"

class CDlgMifareOne : public CPageBase {
    Q_OBJECT

  public:
    explicit CDlgMifareOne(QWidget* host);

    // A control of the table or of the access grid, by identifier.
    QWidget* Item(int id) const;

    struct AuthResult {
        uint32_t status;
        int sector;
        uint32_t keyType = 0;  // 0x60 key A, 0x61 key B
        std::array<uint8_t, 6> key{};
        bool keyValid = false;
    };
    // The key, key type and sector chosen beside `keyBoxId`, without calling the reader; a key
    // that is not six bytes of hex is refused with its message (keyValid false, status 1).
    AuthResult SelectedKey(int keyBoxId);
    // Authenticates `key.sector` with the key SelectedKey gave.
    static uint32_t Authenticate(AuthResult& key);
    // Authenticates the sector chosen beside `keyBoxId` (a key box of the table) with the key
    // in it.
    AuthResult AuthSelectedSector(int keyBoxId);

    // The lower access box from the grid's lists.
    void ComposeAccessBits();
    void DecodeAccessBits(uint8_t byte7, uint8_t byte8);

  private:
    struct BlockGroup {
        bool lower;
        int keyBox;
        int sectorList;
        int readSector;
        int rowBoxes[3];
        int keyABox, accessBox, keyBBox;
        int writeButtons[4];
        int viewList;  // which blocks of a sixteen-block sector the rows show
        int blockLabels[4];
    };
    // What the card returned for the keys at the last read of a group's sector: a card never
    // reveals key A (nor a key B its access bits hide) and sends zeros in its place.
    struct SectorImage {
        bool valid = false;
        int sector = -1;
        cards::TrailerReadBack placeholders;
    };
    static const BlockGroup kUpperGroup;
    static const BlockGroup kLowerGroup;

    void OnSearchCard();
    void ReadSector(const BlockGroup& group);
    void WriteGroupBlock(const BlockGroup& group, int row);
    void FillViewList(const BlockGroup& group);
    // Another sector or view: the rows no longer show what the card holds there, so they are
    // emptied and writing waits for a read.
    void ForgetRows(const BlockGroup& group);
    void EnableWrites(const BlockGroup& group);
    void LabelRows(const BlockGroup& group);
    int GroupSector(const BlockGroup& group) const;
    int GroupBlock(const BlockGroup& group, int row) const;
    // Row 3 of a group as the 16 bytes to write, the card's placeholders replaced by the
    // authenticating key; false (with the reason logged) when a key is unknown.
    bool TrailerToWrite(const BlockGroup& group, const AuthResult& auth, uint8_t* block);
    // What an irreversible trailer write costs, in the operator's language.
    static QString TrailerRiskText(const cards::TrailerWriteAssessment& risk);
    // The parts of `written` the card kept, as read back; empty when the write took effect.
    static QString TrailerKeptText(const cards::TrailerWriteCheck& check, const uint8_t* written);

    void FillValueBlockLists();
    void OnValueInit();
    void OnValueRead();
    void OnValueChange(bool increase);
    void OnValueBackup();
    void OnRadixToggled(bool decimal);
    bool AuthValueBlock(uint32_t* block);
    // The Operate box as a signed 32-bit amount in the radix shown; false with the reason.
    bool ParseOperand(int32_t* amount, QString* problem) const;
    void ShowValue(uint32_t value);
    QString ValueText(uint32_t value) const;
    QString ValueBlockName(uint32_t block) const;
    bool DecimalShown() const;

    memory::AccessConditionsGrid* accessGrid_ = nullptr;
    std::array<SectorImage, 2> images_{};  // upper, lower group
};
