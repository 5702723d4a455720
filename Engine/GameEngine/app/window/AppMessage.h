#pragma once
// A message of the program's own message queue: the platform layer turns window-system
// events into these, and the engine posts its own (the quit message).
#include <cstdint>

enum AppMessageType : uint32_t {
    eAppMessage_None = 0,
    eAppMessage_Quit = 1,
    eAppMessage_Close = 2,
    eAppMessage_Activate = 3,
    eAppMessage_Size = 4,
    eAppMessage_KeyDown = 0x100,
    eAppMessage_KeyUp = 0x101,
    eAppMessage_Char = 0x102,
    eAppMessage_SysKeyDown = 0x104,
    eAppMessage_SysKeyUp = 0x105,
    eAppMessage_MouseMove = 0x200,
    eAppMessage_MouseButtonDown = 0x201,
    eAppMessage_MouseButtonUp = 0x202,
    eAppMessage_MouseWheel = 0x20A,
    // First number free for the layers' own messages.
    eAppMessage_User = 0x400,
};

struct AppMessage {
    // Set in mParam2 of a key-down message when the key was down already (auto-repeat).
    static constexpr int64_t kPreviousKeyStateBit = int64_t{1} << 30;

    uint32_t mType = eAppMessage_None;
    uint64_t mParam1 = 0;
    int64_t mParam2 = 0;
};
