-- The demo's animation stages: chores, the claw's skeleton and reach, a look-at, style idles,
-- animation functions and a script entry of an animation. Demo.lua runs this file for its global
-- stage functions and lists them among its stages.

local Say, WaitUntil, Near = DemoKit.Say, DemoKit.WaitUntil, DemoKit.Near

-- Before the crab exists: a style module registers its layers' key callbacks when it is made,
-- so layer 1 of the crab follows "Style Idle" ("style idles" stage) only when it is persistent
-- by then.
function PersistStyleLayer()
    StyleIdleSetPersistentBehavior(1, true)
end

-- The demo's own checks that a missing resource is refused by name ("Failed to load ..." on the
-- console) run only where the test suite asks for them (its preference "Demo Checks Missing
-- Resources"): a player's run prints no such line.
local function ChecksMissingResources()
    local prefs = GetPreferences()
    return PropertyExists(prefs, "Demo Checks Missing Resources") and
        PropertyGet(prefs, "Demo Checks Missing Resources") == true
end

-- The chore "crab_scuttle.chore" keys the crab's "Speed" from 0 to 4 over its 2 seconds: paused
-- and set to a few times, the crab's speed follows the curve at the next frame; then it plays
-- to its end.
function PlayCrabChore()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    if ChecksMissingResources() then
        assert(ChorePlay("no_such_chore") == nil, "a missing chore answered a controller")
    end
    local controller = ChorePlay("crab_scuttle")
    assert(controller ~= nil, "ChorePlay answered no controller")
    local length = ControllerGetLength(controller)
    assert(length == 2, "chore length " .. tostring(length))
    ControllerPause(controller)
    local speeds = {}
    for _, time in ipairs({ 0.5, 1, 1.5 }) do
        ControllerSetTime(controller, time)
        WaitForNextFrame()
        local now = ControllerGetTime(controller)
        assert(math.abs(now - time) < 1e-4, "controller time " .. now .. " after setting " .. time)
        assert(math.abs(crab.Speed - 2 * time) < 1e-4, "crab speed " .. crab.Speed .. " at " .. time .. " s")
        speeds[#speeds + 1] = string.format("%g", crab.Speed)
    end
    ControllerKill(controller)
    ChorePlayAndWait("crab_scuttle")
    assert(crab.Speed > 3, "crab speed at the end " .. crab.Speed)  -- the last frame before the end
    Say(string.format("chore crab_scuttle.chore played, length %g s, speeds %s at 0.5 1 1.5 s", length,
        table.concat(speeds, " ")))
end

-- The crab's class set inherits module_skeleton.prop and names crab.skl (built from
-- crab.skl.json): the left claw's joint sits at body (0, 0.2, 0) + claw (0.3, 0, 0.4) in the
-- crab's frame. The chore "crab_pinch.chore" plays "crab_pinch.anm" on it, whose pose keys the
-- claw (in bone lengths of 0.5) at (0.6, 0.4, 0.8), that is 0.2 higher, at 1 s and back at rest
-- at 0 and 2 s: paused and set to those times, the joint's world position follows at the next
-- frame.
local function ClawAt(crab, x, y, z)
    local at, forward = AgentGetWorldPos(crab), AgentGetForwardVec(crab)
    -- The crab's right is up x forward; it turns about the vertical only.
    local right = Vector(forward.z, 0, -forward.x)
    return Vector(at.x + right.x * x + forward.x * z, at.y + y, at.z + right.z * x + forward.z * z)
end

function PinchTheClaw()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local rest = ClawAt(crab, 0.3, 0.2, 0.4)
    local claw = AgentGetWorldPos(crab, "claw_l")
    assert(claw ~= nil and Near(claw, rest), string.format("the claw is not at its rest position: (%g, %g, %g) against (%g, %g, %g), crab at (%g, %g, %g)", claw and claw.x or 0, claw and claw.y or 0, claw and claw.z or 0, rest.x, rest.y, rest.z, AgentGetWorldPos(crab).x, AgentGetWorldPos(crab).y, AgentGetWorldPos(crab).z))
    local controller = ChorePlay("crab_pinch")
    assert(controller ~= nil, "ChorePlay answered no controller")
    ControllerPause(controller)
    local heights = {}
    for _, step in ipairs({ { 1, ClawAt(crab, 0.3, 0.4, 0.4) }, { 0.5, ClawAt(crab, 0.3, 0.3, 0.4) }, { 0, rest } }) do
        ControllerSetTime(controller, step[1])
        WaitForNextFrame()
        claw = AgentGetWorldPos(crab, "claw_l")
        assert(Near(claw, step[2]), string.format("the claw at %g s is at (%g, %g, %g)", step[1], claw.x, claw.y, claw.z))
        heights[#heights + 1] = string.format("%.2f", claw.y - AgentGetWorldPos(crab).y)
    end
    ControllerKill(controller)
    ChorePlayAndWait("crab_pinch")
    Say(string.format("skeleton: crab.skl on the crab, claw_l at rest %.2f above it; crab_pinch.chore raised it to %s at 1 0.5 0 s",
        rest.y - AgentGetWorldPos(crab).y, table.concat(heights, " ")))
end

-- "reach" stage: crab_reach.chore plays an InverseKinematicsAttach module (chain length 2 from
-- "claw_l", attached to the agent "reach_marker"). Its solver turns "body" so that the claw,
-- 0.5 from the body joint, reaches a marker 0.5 from that joint in a new direction (up and
-- ahead); a marker 1.0 away cannot be reached, and the claw ends on the line toward it.
local function Distance(a, b) return math.sqrt((a.x - b.x) ^ 2 + (a.y - b.y) ^ 2 + (a.z - b.z) ^ 2) end

-- Waits at most `frames` frames for `done()`; answers whether it came.
local function WithinFrames(frames, done)
    for _ = 1, frames do
        if done() then
            return true
        end
        WaitForNextFrame()
    end
    return done()
end

function ReachWithTheClaw()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local body = AgentGetWorldPos(crab, "body")
    local toward = Vector(0, 0.6, 0.8)
    local marker = AgentCreate("reach_marker", "module_selectable", body + toward * 0.5)
    assert(marker ~= nil, "no marker created")
    local controller = ChorePlay("crab_reach")
    assert(controller ~= nil, "ChorePlay answered no controller")
    local reached
    local claw = function() return AgentGetWorldPos(crab, "claw_l") end
    assert(WithinFrames(60, function()
        reached = Distance(claw(), AgentGetWorldPos(marker))
        return reached < 0.01
    end), string.format("the claw stayed %g from the marker", reached))
    AgentSetPos(marker, body + toward * 1.0)
    local offLine
    assert(WithinFrames(60, function()
        offLine = Distance(claw(), body + toward * 0.5)
        return offLine < 0.01
    end), string.format("the claw stayed %g off the line toward the far marker", offLine))
    ControllerKill(controller)
    AgentDestroy(marker)
    Say(string.format("reach: crab_reach.chore brought claw_l within %s of a marker 0.5 from the body, and within %s of the line toward one 1.0 away",
        reached < 0.01 and "0.01" or tostring(reached), offLine < 0.01 and "0.01" or tostring(offLine)))
end

-- The chore "crab_look.chore" embeds a look-at (its keys: module_procedual_look_at.prop's,
-- the lighthouse as target, the crab's "body" as host joint, a window of 60 degrees to each
-- side, 35 up and 20 down): played, it turns "body" and the claws below it about the crab's
-- root toward the lighthouse. With the crab standing beside the lighthouse, the direction from
-- "body" to the left claw turns from its rest angle by the angle of the lighthouse seen from
-- the root, held in the window; "Look-at Active" false fades the turn out over the default
-- fade time (1 s) and the claw is back at rest.
function LookAtTheLighthouse()
    local crab, lighthouse = AgentFind("crab"), AgentFind("lighthouse")
    assert(crab ~= nil and lighthouse ~= nil, "no crab or lighthouse")
    local wasAt = AgentGetWorldPos(crab)
    local home = AgentGetWorldPos(lighthouse)
    AgentSetPos(crab, Vector(home.x - 1, home.y, home.z - 2))
    AgentSetRot(crab, Vector(0, 0, 0))
    WaitForNextFrame()
    -- The horizontal angle, in degrees toward the crab's right, of `v` in the crab's frame.
    local function Angle(v)
        local forward = AgentGetForwardVec(crab)
        local right = Vector(forward.z, 0, -forward.x)
        return math.deg(math.atan2(v.x * right.x + v.z * right.z, v.x * forward.x + v.z * forward.z))
    end
    local function ClawAngle()
        local body, claw = AgentGetWorldPos(crab, "body"), AgentGetWorldPos(crab, "claw_l")
        return Angle(Vector(claw.x - body.x, 0, claw.z - body.z))
    end
    local rest = ClawAngle()
    local at = AgentGetWorldPos(crab)
    local wanted = Angle(Vector(home.x - at.x, 0, home.z - at.z))
    local held = math.max(-60, math.min(60, wanted))
    local controller = ChorePlay("crab_look")
    assert(controller ~= nil, "ChorePlay answered no controller")
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    local turned = ClawAngle() - rest
    assert(math.abs(turned - held) < 0.5, string.format("the claw turned %g degrees, not %g", turned, held))
    AgentSetProperty(crab, "Look-at Active", false)
    WaitUntil("the look-at to fade out", function() return math.abs(ClawAngle() - rest) < 1e-3 end)
    ControllerKill(controller)
    AgentSetProperty(crab, "Look-at Active", true)
    AgentSetPos(crab, wasAt)
    Say(string.format("look-at: crab_look.chore turned the crab's body %.1f degrees toward the lighthouse within its window of 60, then faded back to rest",
        turned))
end

-- Animation functions on the crab: crab_sway.anm (2 s) played at priority 7.9 (played at 7)
-- and killed, then played again and waited for; crab_scuttle.chore's agents and length read
-- and its crab's attachment turned a quarter about y; the background idle slot's defaults
-- (the user's preferences carry them) given a linear fade out and a priority, then put back;
-- the crab's actor both ways; the position of its look-at node.
function AnimateTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    if ChecksMissingResources() then
        assert(PlayAnimation(crab, "no_such_animation") == nil, "a missing animation answered a controller")
    end
    local length = AnimationGetLength("crab_sway")
    assert(length == 2, "crab_sway.anm lasts " .. tostring(length))
    local sway = PlayAnimation(crab, "crab_sway", 7.9)
    assert(sway ~= nil, "PlayAnimation answered no controller")
    assert(ControllerGetPriority(sway) == 7, "played at priority " .. tostring(ControllerGetPriority(sway)))
    assert(AgentGetPriorityOfHighestPriorityContoller(crab) >= 7, "the crab's controllers lack the play")
    assert(#AgentGetControllers(crab) >= 1, "the crab lists no controllers")
    ControllerKill(sway)
    local from = GetTotalTime()
    PlayAnimationAndWait(crab, "crab_sway")
    local waited = GetTotalTime() - from
    assert(waited >= 1.9, string.format("PlayAnimationAndWait returned after %g s", waited))

    local agents = ChoreGetAgents("crab_scuttle")
    assert(agents ~= nil and agents[0] == "crab" and agents[1] == nil, "crab_scuttle.chore's agents")
    local choreLength = ChoreGetLength("crab_scuttle")
    ChoreSetAttachmentRotation("crab_scuttle", "crab", 0, 90, 0)

    local slotText = "no idle slot defaults in the preferences"
    -- The user's preferences carry the slot's defaults only when written there (the demo test does).
    local slot = PropertyExists(GetPreferences(), "Idle Defaults: Background Slot") and
        IdleGetSlotDefaults("Idle Defaults: Background Slot") or nil
    if slot ~= nil then
        local before = MetaDescribedObjectGetMember(slot, "mBasePriority")
        IdleSetSlotDefaultsTransitionStyle(slot, "OUT", "LINEAR")
        IdleSetSlotDefaultsBasePriority(slot, 50)
        assert(MetaDescribedObjectGetMember(slot, "mBasePriority") == 50, "the slot's priority did not change")
        IdleSetSlotDefaultsBasePriority(slot, before)
        slotText = string.format("background idle slot priority %d set to 50 and back, linear fade out", before)
    end

    local agent = ActorToAgent("CRAB")
    assert(agent == "crab" and AgentToActor(agent) == "CRAB", "actor CRAB maps to " .. tostring(agent))
    local at = AgentGetLookAtPosition(crab)
    assert(at ~= nil, "the crab has no look-at node")
    Say(string.format("animation: crab_sway.anm played at priority 7 and waited for %d s; crab_scuttle.chore " ..
        "of agent %s lasts %g s, its attachment turned 90 degrees; %s; actor CRAB is agent %s and back; " ..
        "look-at node found", math.floor(waited + 0.5), agents[0], choreLength, slotText, agent))
end

-- "style idles" stage: the crab inherits module_style.prop (its guide crab.style on the first
-- layer) and the project's settings turn on "Use New Style Idles" (project_auto_acting.prop), so
-- its style idle manager plays what the layer's key names. With layer 1 persistent (the "style
-- layer" stage, before the crab was made) the key is followed: the crab
-- idles in crab_rest.anm, then "Style Idle" names crab_sway.anm, which fades in over the
-- default 0.5 s (the demo has no crab-IDLES.prop) while crab_rest.anm gives way to it; a
-- single blank stops the layer's idles at once.
function CrossFadeStyleIdles()
    if PropertyGet(GetPreferences(), "Use New Style Idles") ~= true then
        Say("\"Use New Style Idles\" is not on in the preferences: the style idles stage is skipped")
        return
    end
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    AgentSetProperty(crab, "Style Idles On", true)
    AgentSetProperty(crab, "Style Idle", "crab_rest.anm")
    local rest
    WaitUntil("crab_rest.anm to play at full weight", function()
        rest = ControllerFind("crab_rest.anm")
        return rest ~= nil and ControllerIsPlaying(rest) and ControllerGetContribution(rest) >= 1
    end)
    AgentSetProperty(crab, "Style Idle", "crab_sway.anm")
    local sway
    WaitUntil("crab_sway.anm to play", function()
        sway = ControllerFind("crab_sway.anm")
        return sway ~= nil and ControllerIsPlaying(sway)
    end)
    -- From the frame the new idle started: its 0.5 s fade-in, the 0.01 s cut-off of the old one,
    -- and the frame each of them ends in.
    local from, longest = GetTotalTime(), 0
    WaitUntil("crab_rest.anm to give way", function()
        longest = math.max(longest, GetFrameTime())
        return not ControllerIsPlaying(rest) or ControllerGetContribution(rest) <= 0
    end)
    local took = GetTotalTime() - from
    assert(took <= 0.51 + 2 * longest, string.format("crab_rest.anm took %g s to give way (frames up to %g s)", took, longest))
    assert(ControllerIsPlaying(sway), "crab_sway.anm stopped")
    AgentSetProperty(crab, "Style Idle", " ")
    WaitForNextFrame()
    assert(not ControllerIsPlaying(sway), "a blank idle left crab_sway.anm playing")
    AgentSetProperty(crab, "Style Idles On", false)
    Say("style idles: crab_sway.anm replaced crab_rest.anm on the crab's first layer within its 0.5 s fade; a blank stopped it")
end

-- "lua entry" stage: demo_tide.anm (3 s, no values of its own) gets a script entry for the
-- crab's float "Demo Tide" whose ComputeValue gives twice the animation's time. Played on the
-- crab, the entry computes on every evaluation (the animation manager's frame update, on the
-- main thread): the key rises with the time, one call a frame.
function ComputeTheTide()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    PropertyCreate(AgentGetProperties(crab), "Demo Tide", "float", 0)
    local calls, last = 0, -1
    AnimationAddLuaEntry("demo_tide", { name = "Demo Tide", data_type = "float", type = 5,
        ComputeValue = function(self, controller, time)
            calls = calls + 1
            last = time
            return time * 2
        end })
    local controller = PlayAnimation(crab, "demo_tide")
    assert(controller ~= nil, "demo_tide.anm did not play")
    local runtime = AgentGetRuntimeProperties(crab)
    local rises, before = 0, PropertyGet(runtime, "Demo Tide")
    for _ = 1, 12 do
        WaitForNextFrame()
        local tide = PropertyGet(runtime, "Demo Tide")
        if calls > 0 then
            -- The key holds what the entry's last call gave.
            assert(math.abs(tide - last * 2) < 1e-4, string.format("Demo Tide %g, the entry's time %g", tide, last))
        end
        if tide > before then rises = rises + 1 end
        before = tide
    end
    ControllerKill(controller)
    assert(rises >= 8 and calls >= 10, string.format("Demo Tide rose %d times in 12 frames, %d calls", rises, calls))
    Say("lua entry: demo_tide.anm's ComputeValue drove the crab's Demo Tide with the animation's time, every frame")
end
