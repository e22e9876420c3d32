// One row per slot of the page host, in slot order; each page's header is included on its own
// line below.
#include "page_table.h"

#include "page_base.h"

// slot 0: device settings
#include "pages/device/dlg_device_set.h"

// slot 2: MIFARE One
#include "pages/memory/dlg_mifare_one.h"

// slot 3: Ultralight
#include "pages/memory/dlg_ultralight.h"

#include "pages/smartcard/iso14443_4_page.h"  // slot 4: ISO14443-4

#include "pages/smartcard/iso15693_page.h"  // slot 5: ISO15693

#include "pages/smartcard/iso7816_page.h"  // slot 6: ISO7816

#include "crypto/dlg_tool_des.h"  // slot 9: DES/3DES

#include "pages/smartcard/id_card_page.h"  // slot 12: ID card

namespace {

const PageSlot kPages[] = {
    {0, "DeviceSet", MakePage<CDlgDeviceSet>},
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
