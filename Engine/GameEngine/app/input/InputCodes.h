#pragma once
// Input codes: the 32-bit numbers that identify every input, shared by the engine, the
// scripts and the input mapper resources. Engine codes are below 4096 (keyboard codes are
// the desktop virtual-key numbers); platform codes have bit 0x1000 set and name the physical
// controls of a device family (block base + control index). Platform codes never reach the
// scripts: the platform input mapper turns them into engine codes.
//
// Event kinds travel with every event: 0 pressed, begun or moved; 1 released or ended.
//
// The display names of all codes and the built-in platform mappings are the tables of
// InputCodes.cpp; nothing else spells them.
#include <cstdint>

#include "core/text/String.h"

namespace InputCode {

enum : int32_t {
    eNone = 0,
    eBackspace = 8,
    eTab = 9,
    eReturn = 13,
    eEscape = 27,
    eEnd = 35,
    eRight = 39,
    eF4 = 115,
    eButton0 = 512,
    eAbstractConfirm = 768,
    eAbstractCancel = 769,
    eMouseMiddleButton = 770,
    eMouseXButton = 771,
    eMouseDoubleLeftButton = 772,
    eMouseMove = 784,
    eMouseRollover = 800,
    eMouseWheelUp = 801,
    eMouseWheelDown = 802,
    eMouseLeftButton = 816,
    eMouseRightButton = 817,
    eLeftStickMove = 1024,
    eRightStickMove = 1025,
    eTriggerMove = 1026,

    kPlatformBit = 0x1000,
    kEngineCodeCount = 4096,

    // Platform blocks used on the desktop: the mouse and the Xbox 360 controller.
    eLeftClick = 0x1080,
    eRightClick = 0x1081,
    eXboxA = 0x1100,
    eXboxB = 0x1101,
    eXboxX = 0x1102,
    eXboxY = 0x1103,
    eXboxL = 0x1104,
    eXboxR = 0x1105,
    eXboxLeftTrigger = 0x1106,
    eXboxRightTrigger = 0x1107,
    eXboxStart = 0x1108,
    eXboxBack = 0x1109,
    eXboxLeftStick = 0x110A,
    eXboxRightStick = 0x110B,
    eXboxLeft = 0x110C,
    eXboxRight = 0x110D,
    eXboxUp = 0x110E,
    eXboxDown = 0x110F,
};

// Event kinds.
enum : int32_t {
    ePressed = 0,
    eReleased = 1,
};

constexpr bool IsPlatformCode(int32_t code) { return (code & kPlatformBit) != 0; }

}  // namespace InputCode

// One entry of a name table.
struct InputCodeName {
    int32_t mCode;
    const char* mpName;
};

// One built-in platform mapping: the platform code and the engine code it produces.
struct InputCodeMapping {
    int32_t mPlatformInputCode;
    int32_t mInputCode;
};

// The name of an unknown code.
extern const char* const kUnknownInputCodeName;

// The name tables (ascending by code) and the built-in platform mappings (in insertion order).
const InputCodeName* GetEngineInputCodeNames(int32_t* pOutCount);
const InputCodeName* GetPlatformInputCodeNames(int32_t* pOutCount);
const InputCodeMapping* GetBuiltInPlatformMappings(int32_t* pOutCount);

// The display name of a platform code (" - UNKNOWN - " for a code without one).
String GetPlatformInputCodeName(int32_t platformCode);
// The display name of an engine code, followed, when the platform input mapper maps platform
// codes onto it, by " (" + their names in mapping order joined by ", " + ")".
String GetInputCodeName(int32_t inputCode);
// The engine code of a code by its display name (without suffix); -1 when no code has it.
int32_t FindInputCodeByName(const char* name);

// The engine code of a desktop virtual-key code: the same number for the keyboard keys (8-9,
// 12-13, 16-20, 27, 32-40, 42, 44-57, 65-93, 96-107, 109-123, 144-145, 160-183, 186-192,
// 219-222); the mouse buttons 1, 2 and 4 give Left Click, Right Click
// and Mouse Middle Button; 223 gives Tilde (192); anything else 0.
int32_t VirtualKeyToInputCode(int32_t virtualKey);
// The desktop virtual-key code of an input code, for asking whether a key is held: the same
// number for the keyboard keys (not the Windows and Application keys 91-93), 1, 2 and 4 for the
// three mouse buttons; anything else 0.
int32_t InputCodeToVirtualKey(int32_t inputCode);
