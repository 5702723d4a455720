-- The demo's last stage saves, changes and loads its state; the boot after the load checks what
-- came back. Demo.lua runs this file for its global stage functions and lists them among its
-- stages.

local Say, WaitUntil, State, kSaveName = DemoKit.Say, DemoKit.WaitUntil, DemoKit.State, DemoKit.SaveName

function SaveChangeAndLoad()
    local state = State()
    PropertyCreate(state, "Coins", "float", 7)
    PropertyCreate(state, "Phase", "String", "saved")
    assert(state.Coins == 7 and state.Phase == "saved", "the state keys were not written")
    assert(SaveGame(kSaveName), "SaveGame failed")
    WaitUntil("the save", function() return not IsSaving() end)
    Say("game saved as " .. kSaveName .. " with 7 coins")
    state.Coins = 99
    state.Phase = "changed"
    assert(state.Coins == 99, "the state did not change")
    Say("state changed to 99 coins; loading " .. kSaveName)
    assert(LoadGame(kSaveName), "LoadGame failed")
    -- The load resets the game at the next frame and runs the boot script anew.
end

function CheckRestored()
    local state = State()
    assert(state.Coins == 7, "coins after the load: " .. tostring(state.Coins))
    assert(state.Phase == "saved", "phase after the load: " .. tostring(state.Phase))
    Say("load restored the saved state: 7 coins")
end
