-- The demo's stages of classic dialog content read by scripts. Demo.lua runs this file for its
-- global stage functions and lists them among its stages.

local WaitUntil, Playing = DemoKit.WaitUntil, DemoKit.Playing

-- "solo item notes" stage: the authoring notes of demo_quay.dlg's solo item "Farewell", which
-- its exchange carries, come back category and text, in note order; a name that matches no solo
-- item gives nothing.
function DemoSoloItemNotes()
    local notes = DialogGetSoloItemNotes("demo_quay.dlg", "Farewell")
    assert(type(notes) == "table", "no notes for the solo item Farewell")
    local texts = {}
    for index, note in ipairs(notes) do
        texts[index] = note.category .. ": " .. note.text
    end
    local listed = table.concat(texts, " / ")
    assert(listed == "Staging: The guide waves from the quay's end / Voice: Warm, unhurried",
        "the solo item's notes are " .. listed)
    assert(DialogGetSoloItemNotes("demo_quay.dlg", "Nobody") == nil, "notes for a solo item that is not there")
    print("Demo: solo item notes: " .. listed)
end


-- "style idle transition" stage: crab_idle_trans.chore choreographs the change of the crab's
-- style idle. Its embedded transition resource works on "Style Guide"; the crab's own track
-- keys "Style Idle" (crab_rest.anm, then crab_sway.anm at 1.5 s) and the transition track marks
-- a start at 1 s and an end at 2.5 s. While the chore plays the stage sets "Style Idle" to
-- crab_rest.anm; at the start marker crab_sway.anm comes in with the chore's incoming curve (0 to 1
-- over 1.5 s, not the default 0.5 s fade) while crab_rest.anm gives way along the outgoing one;
-- the end marker leaves crab_sway.anm alone at full weight.
function DemoSoloStyleIdleTransition()
    if PropertyGet(GetPreferences(), "Use New Style Idles") ~= true then
        print("Demo: \"Use New Style Idles\" is not on: the style idle transition stage is skipped")
        return
    end
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    AgentSetProperty(crab, "Style Idles On", true)
    local chore = ChorePlay("crab_idle_trans")
    assert(chore ~= nil, "crab_idle_trans.chore did not play")
    AgentSetProperty(crab, "Style Idle", "crab_rest.anm")
    local rest
    WaitUntil("crab_rest.anm to play", function()
        local playing
        playing, rest = Playing("crab_rest.anm")
        return playing
    end)
    local sway
    WaitUntil("crab_sway.anm to come in at the start marker", function()
        local playing
        playing, sway = Playing("crab_sway.anm")
        return playing
    end)
    local from = GetTotalTime()
    WaitUntil("0.75 s of the transition", function() return GetTotalTime() - from >= 0.75 end)
    local middle, leaving = ControllerGetContribution(sway), ControllerGetContribution(rest)
    assert(middle > 0.2 and middle < 0.8, string.format("crab_sway.anm weighs %g half way through the transition", middle))
    assert(ControllerIsPlaying(rest) and leaving > 0.2 and leaving < 0.8,
        string.format("crab_rest.anm weighs %g half way through the transition", leaving))
    WaitUntil("the end marker", function() return not ControllerIsPlaying(rest) end)
    assert(ControllerIsPlaying(sway) and ControllerGetContribution(sway) >= 0.999,
        string.format("crab_sway.anm weighs %g after the transition", ControllerGetContribution(sway)))
    WaitUntil("crab_idle_trans.chore to end", function() return not ControllerIsPlaying(chore) end)
    AgentSetProperty(crab, "Style Idle", " ")
    WaitForNextFrame()
    AgentSetProperty(crab, "Style Idles On", false)
    -- The weights half way depend on the frame times, so the line names the checks, not the figures.
    print("Demo: style idle transition: crab_sway.anm came in under crab_idle_trans.chore's curves " ..
        "(both idles between 0.2 and 0.8 half way), crab_rest.anm left at the end marker")
end
