#pragma once
// The engine's window messages: what the native window layer delivers to the game window.
// Identifiers and field layouts follow the desktop window messages the engine was written
// against, so the game window and its modes handle one vocabulary whatever the platform:
//
//   message          wParam                                  lParam
//   Create           0                                       0
//   Destroy          0                                       0
//   Move             0                                       client x | y << 16
//   Size             0                                       client width | height << 16
//   Activate         1 active, 0 inactive                    0
//   Close            0                                       0
//   ActivateApp      1 active, 0 inactive                    0
//   SetCursor        0                                       0
//   KeyDown/KeyUp    engine virtual-key code                 bit 30 set for an auto-repeat
//   SysKeyDown/Up    (the same, sent while Alt is held)      (the same)
//   Char             a typed character's Unicode code point  0
//   MouseMove        0                                       client x | y << 16 (signed words)
//   L/R/M/X Button   0                                       client x | y << 16
//   MouseWheel       wheel delta (120 a notch) in the high word of the low 32 bits
//   MouseLeave       0                                       0
//   PowerBroadcast   eSuspend or eResumeSuspend              0
//   ExitSizeMove     0                                       0
#include <cstdint>

namespace WindowMessage {

enum : uint32_t {
    eCreate = 0x0001,
    eDestroy = 0x0002,
    eMove = 0x0003,
    eSize = 0x0005,
    eActivate = 0x0006,
    eClose = 0x0010,
    eActivateApp = 0x001C,
    eSetCursor = 0x0020,
    eInput = 0x00FF,
    eKeyDown = 0x0100,
    eKeyUp = 0x0101,
    eChar = 0x0102,
    eSysKeyDown = 0x0104,
    eSysKeyUp = 0x0105,
    eUniChar = 0x0109,  // the last keyboard message
    eMouseMove = 0x0200,
    eLButtonDown = 0x0201,
    eLButtonUp = 0x0202,
    eLButtonDblClk = 0x0203,
    eRButtonDown = 0x0204,
    eRButtonUp = 0x0205,
    eMButtonDown = 0x0207,
    eMButtonUp = 0x0208,
    eMouseWheel = 0x020A,
    eXButtonDown = 0x020B,
    eXButtonUp = 0x020C,
    ePowerBroadcast = 0x0218,
    eExitSizeMove = 0x0232,
    eMouseLeave = 0x02A3,
};

// PowerBroadcast events.
enum : uint64_t {
    eSuspend = 4,
    eResumeSuspend = 7,
};

// KeyDown lParam bit of an auto-repeated key.
constexpr int64_t kRepeatBit = int64_t(1) << 30;

// lParam of a position: x in the low signed word, y in the next.
constexpr int64_t PackPoint(int32_t x, int32_t y) {
    return int64_t(uint32_t(uint16_t(int16_t(x))) | (uint32_t(uint16_t(int16_t(y))) << 16));
}
constexpr int32_t PointX(int64_t lParam) { return int16_t(uint16_t(uint64_t(lParam) & 0xFFFF)); }
constexpr int32_t PointY(int64_t lParam) { return int16_t(uint16_t((uint64_t(lParam) >> 16) & 0xFFFF)); }

}  // namespace WindowMessage

// One message as the native window layer delivers it.
struct WindowMessageRecord {
    uint32_t mMessage = 0;
    uint64_t mWParam = 0;
    int64_t mLParam = 0;
};
