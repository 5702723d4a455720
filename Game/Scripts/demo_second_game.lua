-- A second game in the same process, played when the user's preferences say "Demo Second Game"
-- true (the test suite's plays do): after the demo's last stage the runtime properties are
-- cleared and a new game starts from the boot script, whose boot plays a few stages again (the
-- harbour, the crab, its script-computed tide) and quits. Demo.lua runs this file for its global
-- functions.

local Say, WaitUntil = DemoKit.Say, DemoKit.WaitUntil

local kAsked = "Demo Second Game"
-- Set in the preferences, which outlive the game, for the new game's boot; taken away there.
local kStarted = "Demo Second Game Started"

-- Whether this boot is the second game's.
function DemoIsTheSecondGame()
    local prefs = GetPreferences()
    if not PropertyExists(prefs, kStarted) then
        return false
    end
    PropertyRemove(prefs, kStarted)
    return true
end

-- "second game" stage: nothing unless the preferences ask for it. The reset comes with the
-- next frame and ends this script thread with the rest of the first game.
function DemoStartASecondGame()
    local prefs = GetPreferences()
    if not (PropertyExists(prefs, kAsked) and PropertyGet(prefs, kAsked) == true) then
        return
    end
    PropertyCreate(prefs, kStarted, "bool", true)
    Say("second game: the runtime properties cleared, a new game from _boot.lua")
    SaveLoadClearRuntimeProperties(true)
    NewGame("_boot.lua")
    WaitUntil("the new game", function() return false end)
end
