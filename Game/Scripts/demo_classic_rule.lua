-- The demo's stage of a classic dialog element's rule. Demo.lua runs this file for its global
-- stage function and lists it among the classic run's stages.

local Say = DemoKit.Say

-- "classic rule" stage (the classic-dialog run only, after "classic dialog"): the item
-- "Goodbye" of demo_quay.dlg carries a rule that the dialog's reader brings back with the
-- item: its condition (the crab has 8 legs, from demo_crab.prop) let the dialog offer the
-- goodbye, and its action, run as the item ended, set the crab's "Mood" to "pleased".
function CheckTheClassicItemRule()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab after the classic dialog")
    assert(AgentGetProperty(crab, "Legs") == 8, "the crab has " .. tostring(AgentGetProperty(crab, "Legs")) .. " legs")
    local mood = AgentGetProperty(crab, "Mood")
    assert(mood == "pleased", "the goodbye's rule left the crab's mood " .. tostring(mood))
    Say("classic rule: the item Goodbye, offered while the crab has 8 legs, left its Mood " .. mood .. " as it ended")
end
