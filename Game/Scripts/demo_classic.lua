-- The demo's stages in the classic dialog system (the boot with classic dialogs): a classic
-- dialog played and answered, and the state it keeps. Demo.lua runs this file for its global
-- stage functions and lists them among its stages.

local Say, WaitUntil = DemoKit.Say, DemoKit.WaitUntil

-- The classic dialog's acting: before the dialog the harbour opens and the crab is made, its
-- first style layer followed (the classic project plays style idles as palette classes). At
-- the dialog's first choices its line's acting sets the crab's style keys, so the palette class
-- Calm starts under the running dialog; the dialog's end fades it out, switches the crab's
-- style idles off and clears its style keys.
local gClassicCrab = nil
local gClassicCrabActs = false
local function MakeTheClassicCrab()
    StyleIdleSetPersistentBehavior(1, true)
    SceneOpen("harbour")
    WaitUntil("the harbour scene", function() return gSceneOpened ~= nil end)
    gClassicCrab = AgentCreate("crab", "demo_crab")
    assert(gClassicCrab ~= nil, "no crab for the classic dialog")
end
local function ActTheClassicCrab()
    if gClassicCrab == nil or gClassicCrabActs then
        return
    end
    gClassicCrabActs = true
    AgentSetProperty(gClassicCrab, "Style Guide", "crab")
    AgentSetProperty(gClassicCrab, "Style Idles On", true)
    AgentSetProperty(gClassicCrab, "Style Idle", "Calm")
end
local function CheckTheClassicCrab()
    assert(gClassicCrabActs, "the crab never acted in the classic dialog")
    WaitUntil("the crab's style keys cleared by the dialog's end",
        function() return AgentGetProperty(gClassicCrab, "Style Idle") == "" end)
    assert(AgentGetProperty(gClassicCrab, "Style Guide") == "", "the crab's style guide key stayed")
    assert(AgentGetProperty(gClassicCrab, "Style Idles On") == false, "the crab's style idles stayed on")
    Say("classic dialog's acting: the crab's Calm idle, started while the dialog ran, faded out at its end; " ..
        "its style keys cleared, its style idles off")
end

-- "classic dialog" stage (the classic-dialog run only, whose project leaves the graph system
-- off): the stage lists demo_quay.dlg's dialogs and solo items, starts the solo item
-- "Farewell" beside the dialog "Quay" and runs that with DialogRunAndWait. The UI hooks print
-- each run's begin and end and each exchange's begin, the subtitle callbacks each timed-text
-- line with its run's id, the choice hook the choices without and with director's comments
-- and picks one by its item's name: the gulls first (a jump to the branch "Gulls"), then the
-- goodbye, which leaves the dialog through the branch's exit item.
local gClassicLines = {}
local gClassicPicks = { "Gulls", "Goodbye" }
function DemoOnClassicDialogBegin(id) Say("classic dialog " .. id .. " begins") end
function DemoOnClassicDialogEnd(id) Say("classic dialog " .. id .. " ends") end
function DemoOnClassicExchangeBegin(id) Say("classic exchange begins in dialog " .. id) end
function DemoOnClassicSubtitle(subtitle)
    local text = SubtitleGetText(subtitle)
    gClassicLines[#gClassicLines + 1] = text
    Say("classic line of dialog " .. tostring(SubtitleGetDlgInstanceID(subtitle)) .. ": " .. text)
end
local function ClassicChoiceTexts(id)
    local texts = {}
    for index = 1, DialogGetNumChoices(id) do
        texts[index] = DialogGetChoiceDispText(id, index)
    end
    return table.concat(texts, " / ")
end
function DemoOnClassicChoices(id)
    Say("classic choices in dialog " .. id .. ": " .. ClassicChoiceTexts(id))
    PropertySet(GetPreferences(), "Strip director's comments", false)
    Say("classic choices with director's comments: " .. ClassicChoiceTexts(id))
    PropertySet(GetPreferences(), "Strip director's comments", true)
    ActTheClassicCrab()
    local wanted = table.remove(gClassicPicks, 1)
    for index = 1, DialogGetNumChoices(id) do
        if DialogGetChoiceName(id, index) == wanted then
            assert(DialogSelectChoice(id, index), "choice " .. index .. " was not taken")
            Say("classic choice picked: " .. wanted)
            return
        end
    end
    error("no choice " .. tostring(wanted))
end
function RunClassicDialog()
    -- The classic dialog system runs, so no graph dialog manager was made: a graph dialog starts
    -- nothing.
    assert(DlgRun("demo_talk", "talk_begin") == -1, "a graph dialog started under the classic system")
    MakeTheClassicCrab()
    LanguageSetDatabase("English")
    PropertyCreate(GetPreferences(), "Strip director's comments", "bool", true)
    Say("classic dialogs of demo_quay.dlg: " .. table.concat(DialogGetAllNames("demo_quay.dlg", "interactive"), " ") ..
        "; solo items: " .. table.concat(DialogGetAllNames("demo_quay.dlg", "solo"), " "))
    DialogUISetDlgBeginCallback("DemoOnClassicDialogBegin")
    DialogUISetDlgEndCallback("DemoOnClassicDialogEnd")
    DialogUISetExchangeBeginCallback("DemoOnClassicExchangeBegin")
    DialogUISetNewChoiceCallback("DemoOnClassicChoices")
    SubtitleSetCreateCallback("DemoOnClassicSubtitle")
    local solo = DialogRun("demo_quay.dlg", "Farewell")
    assert(DialogIsSoloItemRunning(solo), "the solo item is not waiting to start")
    DialogRunAndWait("demo_quay.dlg", "Quay")
    SubtitleSetCreateCallback(nil)
    assert(not DialogIsRunning(), "a classic dialog still runs")
    assert(#gClassicPicks == 0, "choices left unpicked: " .. table.concat(gClassicPicks, ", "))
    Say("classic dialog: " .. #gClassicLines .. " lines, the last " .. tostring(gClassicLines[#gClassicLines]))
    CheckTheClassicCrab()
end

-- "classic dialog state" stage (the classic-dialog run only): the engine made the classic
-- kinds' default sets at start-up, so instance state that only repeats them is tidied once the
-- dialogs end: "runtime_dialog_logic.prop", which save games hold, keeps a set for each item
-- that played and none for "Ferry", which was only offered.
function CheckClassicDialogState()
    WaitForNextFrame()  -- the dialog manager tidies at its next update
    assert(PropertyNumKeys("Default_Dialog_Item.prop") == 4, "the classic item defaults were not made at start-up")
    for _, kind in ipairs({ "Dialog", "Branch", "Exchange", "Line" }) do
        assert(PropertyNumKeys("Default_Dialog_" .. kind .. ".prop") == 0, "no classic " .. kind .. " defaults")
    end
    Say("classic dialog state: " .. PropertyNumKeys("runtime_dialog_logic.prop") .. " sets kept")
end
