// The controls of the device settings page (dialog 310) as data.
#pragma once

#include <span>

#include "shell/dialog_layout.h"

namespace device {

// Control identifiers of dialog 310.
enum Id : int {
    kGroupPort = 1016,
    kPortSelect = 1001,
    kPortPara = 1002,
    kProtocol = 1004,
    kRefresh = 1003,
    kConnect = 1010,

    kGroupInfo = 1018,
    kInfoText = 1006,
    kInfoRead = 1009,

    kGroupParam = 1017,
    kRate = 1121,
    kAddress = 1011,
    kWorkMode = 1122,
    kOutStyle = 1123,
    kRequestTime = 1013,
    kSleepTime = 1012,
    kElseValue = 1021,
    kParamRead = 1007,
    kParamSet = 1008,

    kGroupBeep = 1145,
    kBeep = 1141,
    kRedLed = 1143,
    kGreenLed = 1142,
    kBeepPattern = 1144,
    kBeepSend = 1014,

    kGroupCommand = 1140,
    kCommandText = 1136,
    kTransceive = 1137,
    kClear = 1015,
    kRequest = 1113,
};

// Size of the page in dialog units.
inline constexpr int kPageWidth = 470;
inline constexpr int kPageHeight = 292;

std::span<const ControlSpec> DeviceSetLayout();

}  // namespace device
