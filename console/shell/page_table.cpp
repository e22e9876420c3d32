// One row per slot. A page replaces its placeholder by including its header in its own line
// below and naming its class in its own row: {0, "DeviceSet", MakePage<CDlgDeviceSet>}.
// Keep the blank lines between rows so that pages landing at once merge cleanly.
#include "page_table.h"

#include "page_base.h"

// slot 0: device settings

// slot 2: MIFARE One
#include "pages/memory/DlgMifareOne.h"

// slot 3: Ultralight
#include "pages/memory/DlgUltralight.h"

#include "pages/smartcard/iso14443_4_page.h"  // slot 4: ISO14443-4

#include "pages/smartcard/iso15693_page.h"  // slot 5: ISO15693

#include "pages/smartcard/iso7816_page.h"  // slot 6: ISO7816

#include "crypto/dlg_tool_des.h"  // slot 9: DES/3DES

#include "pages/smartcard/id_card_page.h"  // slot 12: ID card

namespace {

const PageSlot kPages[] = {
    {0, "DeviceSet", Placeholder("Lumarc Soft V1.1.04", {560, 360})},

    {2, "MIFARE One", MakePage<CDlgMifareOne>},

    {3, "Ultralight", MakePage<CDlgUltralight>},

    {4, "ISO14443-4", MakePage<CDlgISO14443_4>},

    {5, "ISO15693", MakePage<CDlgISO15693>},

    {6, "ISO7816", MakePage<CDlgISO7816>},

    {9, "DES/3DES", MakePage<CDlgToolDES>},

    {12, "ID Card", MakePage<cDlgIDCard>},
};

}  // namespace

std::span<const PageSlot> PageTable() {
    return kPages;
}

PageFactory Placeholder(const char* caption, QSize sizeDlu) {
    return [caption, sizeDlu](QWidget* host) -> CPageBase* {
        return new CPlaceholderPage(host, QString::fromUtf8(caption), sizeDlu);
    };
}
