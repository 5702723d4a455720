#pragma once
// Game window modes decide what the game window does with the messages it does not handle
// itself and what is drawn over each frame. The window holds one GameWindow_GameMode, a
// composite that owns the concrete sub-modes and forwards every call to the current one:
// slot 1 the play mode, slot 2 the system-message mode (both made by the script side, which
// registers their factory with SetSubModeFactory; slot 0 stays empty).
#include <cstdint>

class NativeWindow;
class RenderContext;

class GameWindowMode {
public:
    GameWindowMode() = default;
    virtual ~GameWindowMode() = default;
    GameWindowMode(const GameWindowMode&) = delete;
    GameWindowMode& operator=(const GameWindowMode&) = delete;

    // The mode becomes current / stops being current.
    virtual void Enter() = 0;
    virtual void Leave() = 0;
    // Once per rendered frame while the mode is current.
    virtual void Draw(RenderContext* context) = 0;
    // Offered every message the window does not handle itself; true when handled, with
    // pResult holding the message result.
    virtual bool ProcessWindowMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam,
                                      int64_t& pResult, uint32_t messageMapId) = 0;
    // Two spare hooks without behaviour.
    virtual int32_t SpareHook1(int32_t, int32_t, int32_t) { return 0; }
    virtual int32_t SpareHook2(int32_t, int32_t, int32_t) { return 0; }
};

class GameWindow_GameMode : public GameWindowMode {
public:
    static constexpr int32_t kSlotCount = 3;
    enum : int32_t { eNoMode = 0, ePlayMode = 1, eSystemMessageMode = 2 };

    // Makes the sub-mode of a slot (1 or 2); null leaves the slot empty.
    using SubModeFactory = GameWindowMode* (*)(int32_t slot);
    static void SetSubModeFactory(SubModeFactory factory);

    // Current index 1; slots 1 and 2 made by the factory. Enter is not called here.
    GameWindow_GameMode();
    // Deletes the sub-modes of all slots.
    ~GameWindow_GameMode() override;

    void Enter() override;
    void Leave() override;
    void Draw(RenderContext* context) override;
    bool ProcessWindowMessage(NativeWindow* window, uint32_t message, uint64_t wParam, int64_t lParam,
                              int64_t& pResult, uint32_t messageMapId) override;
    int32_t SpareHook1(int32_t a, int32_t b, int32_t c) override;
    int32_t SpareHook2(int32_t a, int32_t b, int32_t c) override;

    // Leaves the current sub-mode and enters the one at `index` (0..2); nothing when it is
    // already current.
    void SetSubMode(int32_t index);
    int32_t GetSubModeIndex() const { return mCurrentIndex; }
    GameWindowMode* GetSubMode(int32_t index) const;

private:
    GameWindowMode* Current() const { return mpSubModes[mCurrentIndex]; }

    int32_t mCurrentIndex = ePlayMode;
    GameWindowMode* mpSubModes[kSlotCount] = {};
};
