-- Stages of the demo around animation keys: chores whose animations are stored as compressed
-- key tracks, and animated texture values. Dofile'd by Demo.lua; each stage is a global.

local Say, HoldFrames = DemoKit.Say, DemoKit.HoldFrames

-- "crab_mood.chore" plays "crab_mood.anm", whose two tracks are compressed key tracks: the
-- crab's "Mood" (a text, stepped: calm, cross from 1 s, calm again from 1.8 s) and its
-- "Speed" (1.5 at 0 s to 3.5 at 2 s, linear between two knots); with them "crab_stretch.anm"
-- stretches the crab ("Render Axis Scale") to 1.4 of its height at 1 s and back, a compressed
-- vector track, and "crab_claw_swing.anm" raises its right claw on smooth pose keys. Paused and set to a few times, the crab's keys show the keyed values at the
-- next frame.
function PlayTheCompressedChore()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local mood, speed = crab.Mood, crab.Speed
    local function ClawHeight()
        return AgentGetWorldPos(crab, "claw_r").y - AgentGetWorldPos(crab).y
    end
    local controller = ChorePlay("crab_mood")
    assert(controller ~= nil, "ChorePlay answered no controller for crab_mood")
    ControllerPause(controller)
    -- The claw's rest is the chore's own first key: an earlier stage may have left the joint
    -- anywhere.
    ControllerSetTime(controller, 0)
    WaitForNextFrame()
    WaitForNextFrame()
    local rest = ClawHeight()
    local seen, stretches, claws = {}, {}, {}
    for _, step in ipairs({ { 0.5, "calm", 2.0 }, { 1.2, "cross", 2.7 }, { 1.9, "calm", 3.4 }, { 1.0, "cross", 2.5 } }) do
        ControllerSetTime(controller, step[1])
        WaitForNextFrame()
        WaitForNextFrame()  -- the skeleton poses the claw from the chore's time at the next evaluation
        assert(crab.Mood == step[2], string.format("the crab's mood at %g s is %s", step[1], tostring(crab.Mood)))
        assert(math.abs(crab.Speed - step[3]) < 1e-3,
            string.format("the crab's speed at %g s is %s", step[1], tostring(crab.Speed)))
        local stretch = AgentGetProperty(crab, "Render Axis Scale")
        seen[#seen + 1] = string.format("%s %.1f %.2f", crab.Mood, crab.Speed, stretch.y)
        stretches[step[1]] = stretch
        claws[step[1]] = ClawHeight()
    end
    ControllerKill(controller)
    WaitForNextFrame()
    crab.Mood, crab.Speed = mood, speed
    AgentSetProperty(crab, "Render Axis Scale", Vector(1, 1, 1))
    -- The stretch is a compressed vector track (bit-packed times and values): 1.4 high at its
    -- key at 1 s, between 1 and 1.4 on either side, never wider or deeper.
    local top, side = stretches[1.0], stretches[0.5]
    assert(math.abs(top.y - 1.4) < 1e-3 and math.abs(top.x - 1) < 1e-3 and math.abs(top.z - 1) < 1e-3,
        string.format("the crab's stretch at 1 s is (%g, %g, %g)", top.x, top.y, top.z))
    assert(side.y > 1.01 and side.y < 1.39 and math.abs(side.x - 1) < 1e-3,
        string.format("the crab's stretch at 0.5 s is (%g, %g, %g)", side.x, side.y, side.z))
    -- "crab_claw_swing.anm" raises the right claw on smooth keys (a curve through its neighbours).
    assert(claws[0.5] > rest + 0.01 and claws[1.0] > claws[0.5] + 0.01,
        string.format("the right claw stands %g, %g and %g high at rest, 0.5 s and 1 s", rest, claws[0.5], claws[1.0]))
    Say("compressed chore: crab_mood.chore keyed the crab (mood, speed, height) " .. table.concat(seen, ", ") ..
        string.format(" at 0.5 1.2 1.9 1 s, the right claw raised %.2f then %.2f", claws[0.5] - rest, claws[1.0] - rest))
end

-- The harbour's water ("scrolling water" stage): harbour_water, a strip before the quay made
-- for the stage (demo_water.prop) and destroyed after it, shows blue crests whose texture
-- "harbour_water_scroll.chore" moves along U (a compressed "Move U" track of the texture, 0 to
-- 1 over 4 s). harbour_cam looks down on the water; the chore,
-- paused at 0.5 s and then at 1 s, holds the crests an eighth and then a quarter of the
-- texture along, each held still around its line ("Demo: water scrolled an eighth", "Demo:
-- water scrolled a quarter"; Playhost.DrawsTheDemo captures both). The mesh publishes the
-- move as the agent's "Diffuse Texture - Move U"; the chore's stop leaves it where it was.
function ScrollTheHarbourWater()
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local water = AgentCreate("harbour_water", "demo_water")
    assert(water ~= nil, "harbour_water was not created")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 2.5, -8.5))
    AgentSetRot(cam, Vector(35, 0, 0))
    local controller = ChorePlay("harbour_water_scroll")
    assert(controller ~= nil, "ChorePlay answered no controller for harbour_water_scroll")
    ControllerPause(controller)
    local moves = {}
    for _, step in ipairs({ { 0.5, 0.125, "an eighth" }, { 1.0, 0.25, "a quarter" } }) do
        ControllerSetTime(controller, step[1])
        HoldFrames(2)
        local move = AgentGetProperty(water, "Diffuse Texture - Move U")
        assert(type(move) == "number" and math.abs(move - step[2]) < 1e-4,
            string.format("the water's Move U at %g s is %s", step[1], tostring(move)))
        moves[#moves + 1] = string.format("%g", move)
        Say("water scrolled " .. step[3])
        HoldFrames(8)
    end
    ControllerKill(controller)
    HoldFrames(2)
    local kept = AgentGetProperty(water, "Diffuse Texture - Move U")
    assert(math.abs(kept - 0.25) < 1e-4, "the water's Move U after the stop is " .. tostring(kept))
    AgentDestroy(water)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
    Say("scrolling water: harbour_water_scroll.chore moved the crests by " .. table.concat(moves, " then ") ..
        " of the texture")
end

-- A chore edited by script ("chore edits" stage), as a game's tools do: crab_mood.chore's crab
-- has no blocking keys (its blocking resource is made, empty), and gains a key of its location
-- track: at 0 s, attached to the lighthouse where the crab stands now; the crab, playing the
-- chore, stays where it stood.
function EditTheMoodChore()
    local chore = "crab_mood.chore"
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    assert(ChoreGetBlockingKeysTable(chore, "crab") == nil, "crab_mood.chore's crab has blocking keys")
    local before = AgentGetWorldPos(crab)
    ChoreAddAttachmentKey(chore, "crab", 0, "lighthouse", "")
    -- A track without keys answers nil; locations have no text form, so the table is empty.
    local keys = ChoreGetPropertyKeysAsStrings(chore, "crab", "Scene: Location Info")
    assert(type(keys) == "table", "crab_mood.chore's crab has no location key")
    local controller = ChorePlay("crab_mood")
    assert(controller ~= nil, "ChorePlay answered no controller for crab_mood")
    ControllerPause(controller)
    ControllerSetTime(controller, 0.5)
    WaitForNextFrame()
    WaitForNextFrame()
    local at = AgentGetWorldPos(crab)
    ControllerKill(controller)
    WaitForNextFrame()
    local moved = math.sqrt((at.x - before.x) ^ 2 + (at.y - before.y) ^ 2 + (at.z - before.z) ^ 2)
    Say(string.format("chore edits: crab_mood.chore's crab keyed on the lighthouse, %.3f from where it stood", moved))
end
