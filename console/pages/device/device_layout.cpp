/*
 * Describes the device settings page as one constant table, from which the page's constructor has
 * its widgets built. A row holds the control's identifier, its kind, its caption or null, four
 * numbers for place and size, and style flags where a control needs them. Fixed labels carry -1,
 * because the page does not look them up again; the other rows are fetched by identifier, so an
 * identifier used here must match the one the page asks for. Captions are marked for translation
 * under the CDlgDeviceSet context, so rewording one also means updating its translations.
 */
#include "pages/device/device_layout.h"

namespace device {

namespace {

// clang-format off
const ControlSpec kLayout[] = {
    // "Com Port Set"
    {kGroupPort,   Ctl::GroupBox,  QT_TRANSLATE_NOOP("CDlgDeviceSet", "Com Port Set"),         10,   6, 220, 100},
    {-1,           Ctl::Static,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Port Select"),          20,  25,  52,  10},
    {kPortSelect,  Ctl::DropList,  nullptr,                75,  23, 145, 100},
    {-1,           Ctl::Static,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Port Para"),            20,  44,  52,  10},
    {kPortPara,    Ctl::DropList,  nullptr,                75,  42, 145, 100},
    {-1,           Ctl::Static,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Protocol"),             20,  63,  52,  10},
    {kProtocol,    Ctl::DropList,  nullptr,                75,  61, 145,  60},
    {kRefresh,     Ctl::Button,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Refresh"),              75,  82,  65,  16},
    {kConnect,     Ctl::DefButton, QT_TRANSLATE_NOOP("CDlgDeviceSet", "Connect"),             155,  82,  65,  16},

    // "Device Infor"
    {kGroupInfo,   Ctl::GroupBox,  QT_TRANSLATE_NOOP("CDlgDeviceSet", "Device Infor"),        240,   6, 220, 100},
    {kInfoText,    Ctl::Edit,      nullptr,               250,  22, 200,  54, style::Multiline | style::ReadOnly | style::VScroll},
    {kInfoRead,    Ctl::Button,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Read"),                385,  82,  65,  16},

    // "Parameter Config"
    {kGroupParam,  Ctl::GroupBox,  QT_TRANSLATE_NOOP("CDlgDeviceSet", "Parameter Config"),     10, 112, 220, 174},
    {-1,           Ctl::Static,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Boudrate"),             20, 131,  62,  10},
    {kRate,        Ctl::DropList,  nullptr,                85, 129, 135, 100},
    {-1,           Ctl::Static,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Address"),              20, 149,  62,  10},
    {kAddress,     Ctl::Edit,      nullptr,                85, 147,  40,  14},
    {-1,           Ctl::Static,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "WorkMode"),             20, 167,  62,  10},
    {kWorkMode,    Ctl::DropList,  nullptr,                85, 165, 135,  80},
    {-1,           Ctl::Static,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "OutStyle"),             20, 185,  62,  10},
    {kOutStyle,    Ctl::DropList,  nullptr,                85, 183,  40, 120},
    {-1,           Ctl::Static,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Request Time(ms)"),     20, 203,  62,  10},
    {kRequestTime, Ctl::Edit,      nullptr,                85, 201,  40,  14},
    {-1,           Ctl::Static,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Sleep Time(ms)"),       20, 221,  62,  10},
    {kSleepTime,   Ctl::Edit,      nullptr,                85, 219,  40,  14},
    {-1,           Ctl::Static,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "ElseValue"),            20, 239,  62,  10},
    {kElseValue,   Ctl::Edit,      nullptr,                85, 237,  40,  14},
    {kParamRead,   Ctl::Button,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Read"),                 85, 262,  60,  16},
    {kParamSet,    Ctl::Button,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Set"),                 155, 262,  60,  16},

    // "Beep and LED Control"
    {kGroupBeep,   Ctl::GroupBox,  QT_TRANSLATE_NOOP("CDlgDeviceSet", "Beep and LED Control"),240, 112, 220,  62},
    {kBeep,        Ctl::CheckBox,  QT_TRANSLATE_NOOP("CDlgDeviceSet", "Beep"),                250, 128,  45,  12},
    {kRedLed,      Ctl::CheckBox,  QT_TRANSLATE_NOOP("CDlgDeviceSet", "Red LED"),             300, 128,  60,  12},
    {kGreenLed,    Ctl::CheckBox,  QT_TRANSLATE_NOOP("CDlgDeviceSet", "Green LED"),           370, 128,  70,  12},
    {kBeepPattern, Ctl::DropList,  nullptr,               250, 150, 120, 100},
    {kBeepSend,    Ctl::Button,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Send"),                385, 149,  65,  16},

    // "Command Test"
    {kGroupCommand,Ctl::GroupBox,  QT_TRANSLATE_NOOP("CDlgDeviceSet", "Command Test"),        240, 180, 220, 106},
    {kCommandText, Ctl::Edit,      nullptr,               250, 197, 200,  14},
    {kTransceive,  Ctl::Button,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Transceive"),          250, 220,  60,  16},
    {kClear,       Ctl::Button,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Clear"),               320, 220,  60,  16},
    {kRequest,     Ctl::Button,    QT_TRANSLATE_NOOP("CDlgDeviceSet", "Start Request"),       250, 244, 130,  16},
};
// clang-format on

}  // namespace

// Hands the rows to the page in dialog units, the same units as kPageWidth and kPageHeight. The
// right-hand groups start at 240 and are 220 wide, so they end at 460 and leave a margin of 10 in
// the 470 units of the page. The lowest groups end at 286 (112 + 174 and 180 + 106), which leaves
// 6 of the 292. A row that is moved or enlarged past these edges needs the page size changed with
// it.
std::span<const ControlSpec> DeviceSetLayout() {
    // The array turns into a span that carries its own length, so a new row needs no count updated
    // elsewhere. The table lives as long as the program, so the span stays valid after the return.
    return kLayout;
}

}  // namespace device
