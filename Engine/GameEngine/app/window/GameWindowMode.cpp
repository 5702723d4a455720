/*
 * Forwards each window mode call to the sub-mode in the current slot, and treats an empty slot as
 * a mode that does nothing. The factory is consulted only while a GameWindow_GameMode is
 * constructed, so it has to be registered before the game window is made.
 */
#include "app/window/GameWindowMode.h"

namespace {
GameWindow_GameMode::SubModeFactory gSubModeFactory = nullptr;
}

void GameWindow_GameMode::SetSubModeFactory(SubModeFactory factory) { gSubModeFactory = factory; }

GameWindow_GameMode::GameWindow_GameMode() {
    if (gSubModeFactory == nullptr)
        return;
    mpSubModes[ePlayMode] = gSubModeFactory(ePlayMode);
    mpSubModes[eSystemMessageMode] = gSubModeFactory(eSystemMessageMode);
}

GameWindow_GameMode::~GameWindow_GameMode() {
    for (GameWindowMode*& mode : mpSubModes) {
        delete mode;
        mode = nullptr;
    }
}

void GameWindow_GameMode::Enter() {
    if (GameWindowMode* mode = Current())
        mode->Enter();
}

void GameWindow_GameMode::Leave() {
    if (GameWindowMode* mode = Current())
        mode->Leave();
}

void GameWindow_GameMode::Draw(RenderContext* context) {
    if (GameWindowMode* mode = Current())
        mode->Draw(context);
}

bool GameWindow_GameMode::ProcessWindowMessage(NativeWindow* window, uint32_t message, uint64_t wParam,
                                               int64_t lParam, int64_t& pResult, uint32_t messageMapId) {
    GameWindowMode* mode = Current();
    // An empty slot reports the message as not handled and leaves pResult untouched.
    return mode != nullptr && mode->ProcessWindowMessage(window, message, wParam, lParam, pResult, messageMapId);
}

int32_t GameWindow_GameMode::SpareHook1(int32_t a, int32_t b, int32_t c) {
    GameWindowMode* mode = Current();
    return mode != nullptr ? mode->SpareHook1(a, b, c) : mCurrentIndex;
}

int32_t GameWindow_GameMode::SpareHook2(int32_t a, int32_t b, int32_t c) {
    GameWindowMode* mode = Current();
    return mode != nullptr ? mode->SpareHook2(a, b, c) : mCurrentIndex;
}

void GameWindow_GameMode::SetSubMode(int32_t index) {
    // Slot 0 passes this test: choosing it leaves the current mode and enters none, so later calls
    // do nothing until another index is set.
    if (index == mCurrentIndex || index < 0 || index >= kSlotCount)
        return;
    // Leave and Enter both go through the current index, so it changes between them.
    Leave();
    mCurrentIndex = index;
    Enter();
}

GameWindowMode* GameWindow_GameMode::GetSubMode(int32_t index) const {
    return index >= 0 && index < kSlotCount ? mpSubModes[index] : nullptr;
}
