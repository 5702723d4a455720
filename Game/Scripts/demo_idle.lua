-- The demo's stages of idles played by dialogs. Demo.lua runs this file for its global stage
-- functions and lists them among its stages.

local Say, WaitUntil, Playing = DemoKit.Say, DemoKit.WaitUntil, DemoKit.Playing

-- The dialog's waits (its blocking script nodes call this): each holds until the stage has
-- checked the pose its idle node gave ("waved", "shrugged"), however long frames take.
local gIdleChecked = {}
function DemoIdleHold(what)
    WaitUntil("the dialog idles stage to check the claw " .. what, function() return gIdleChecked[what] end)
end

-- "dialog idles" stage: demo_idle.dlog's first idle node starts crab_wave.chore in idle slot 2
-- of the run's idle group, with the slot's default eased 0.25 s fade in; the idle holds the
-- crab's right claw (at rest 0.2 above the crab) at 0.4. Its second idle node changes the slot
-- to crab_shrug.chore, which holds the claw at 0.3, over its own 0.5 s linear transition, which
-- crab_claws.tmap reshapes for the claws; crab_wave.chore ends when the fade does. The dialog
-- waits after each idle node until the checks here let it go on. Its end stops the slot with
-- its default fade out.
function DemoIdleDialogIdles()
    gIdleChecked = {}
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local function Height()
        return AgentGetWorldPos(crab, "claw_r").y - AgentGetWorldPos(crab).y
    end
    -- The claw's height once the pose has caught up with the controllers, within ten frames: on
    -- a starved two-core run the height read a frame after a transition's end still showed
    -- part of the transition.
    local function SettledHeight(target)
        local height = Height()
        for _ = 1, 10 do
            if math.abs(height - target) < 1e-3 then
                break
            end
            WaitForNextFrame()
            height = Height()
        end
        return height
    end
    local rest = Height()
    assert(math.abs(rest - 0.2) < 1e-3, string.format("the right claw is %g above the crab before the dialog", rest))
    local id = DlgRun("demo_idle", "idle_begin")
    assert(id ~= -1, "the idle dialog did not start")

    local wave
    WaitUntil("crab_wave.chore to play at full weight", function()
        local playing
        playing, wave = Playing("crab_wave.chore")
        return playing and ControllerGetContribution(wave) >= 1
    end)
    WaitForNextFrame()
    local waved = SettledHeight(0.4)
    assert(math.abs(waved - 0.4) < 1e-3, string.format("crab_wave.chore holds the claw at %g", waved))
    assert(not Playing("crab_shrug.chore"), "the dialog went on to crab_shrug.chore before its first wait ended")
    gIdleChecked.waved = true

    -- crab_shrug.chore's resource names crab_claws.tmap, whose stepped curve for the claws'
    -- group gives the claw none of the new idle below half its contribution and its whole
    -- contribution from there (which the chore's own weight then scales once more): the claw
    -- holds crab_wave.chore's height for the first half of the 0.5 s transition, then leaps at
    -- least half way toward crab_shrug.chore's.
    -- The spans are read off crab_shrug.chore's own time, which its idle's transition keeps in
    -- step: each is known to within the frame it was seen in (and the one before, where the pose
    -- lagged the controllers), however long frames take.
    local shrug
    WaitUntil("crab_shrug.chore to play", function()
        local playing
        playing, shrug = Playing("crab_shrug.chore")
        return playing or not DlgIsRunning(id)
    end)
    assert(DlgIsRunning(id), "the dialog ended before its second wait")
    local left, leap, gaveWay, step = nil, nil, nil, 0
    WaitUntil("crab_wave.chore to give way", function()
        step = math.max(step, GetFrameTime())
        local height, time = Height(), ControllerGetTime(shrug)
        if left == nil and height < 0.4 - 1e-3 then
            left, leap = time, height
        end
        gaveWay = time
        return not ControllerIsPlaying(wave)
    end)
    assert(gaveWay >= 0.5 - 1e-3 and gaveWay <= 0.5 + 2 * step + 1e-3,
        string.format("crab_wave.chore gave way %g s into crab_shrug.chore (frames up to %g s)", gaveWay, step))
    assert(left ~= nil and left >= 0.25 - 1e-3 and left <= 0.25 + 2 * step + 1e-3,
        string.format("the claw left crab_wave.chore's height %s s into crab_shrug.chore (frames up to %g s)",
            tostring(left), step))
    assert(leap <= 0.35 + 1e-3, string.format("the claw left crab_wave.chore's height only for %g", leap))
    WaitForNextFrame()
    local shrugged = SettledHeight(0.3)
    assert(math.abs(shrugged - 0.3) < 1e-3, string.format("crab_shrug.chore holds the claw at %g", shrugged))
    assert(DlgIsRunning(id), "the dialog ended before its second wait")
    gIdleChecked.shrugged = true

    DlgWait(id)
    -- The slot's default fade out: a quarter second, eased. (Nothing else poses the claw, so
    -- it keeps the last height the idle gave it.) The fade began when the dialog ended, at the
    -- latest in the frame this thread resumed in or the one before: on a loaded machine those
    -- frames can be long (up to the frame timer's 0.1 s), so the resume frame's step widens the
    -- lower bound.
    local resumedStep = GetFrameTime()
    from = GetTotalTime()
    longest = WaitUntil("crab_shrug.chore to fade out after the dialog", function()
        return not Playing("crab_shrug.chore")
    end)
    took = GetTotalTime() - from
    assert(took >= 0.25 - 2 * (resumedStep + longest) - 1e-3 and took <= 0.25 + 2 * longest + 1e-3,
        string.format("crab_shrug.chore ended %g s after the dialog (frames up to %g s, resumed in one of %g s)",
            took, longest, resumedStep))
    Say("dialog idles: demo_idle.dlog raised the crab's claw to 0.40 with crab_wave.chore in idle slot 2, " ..
        "held it there for the first half of a 0.5 s transition to crab_shrug.chore's 0.30 (crab_claws.tmap), " ..
        "and its end faded the slot's idle out in 0.25 s")
end

-- "eyes" stage: crab_eyes.chore plays procedural eyes on the crab, its claws standing in for
-- the eyes and its body for the head ("Eyes - Left Node", "Eyes - Right Node", "Eyes - Head
-- Node"). The crab is turned so that the harbour's active camera stands well off to one side,
-- beyond the eyes' 40 degree reach: the head takes a tenth of the eyes' turn, so the body
-- turns a few degrees toward the camera. (Stopped, the eyes leave the body as they turned it.)
function DemoIdleCameraEyes()
    local crab, cam = AgentFind("crab"), SceneGetCamera("harbour")
    assert(crab ~= nil and cam ~= nil, "no crab or active camera")
    local wasRot = AgentGetRot(crab)
    -- The horizontal angle, in degrees toward the crab's right, of `v` in the crab's frame.
    local function Angle(v)
        local forward = AgentGetForwardVec(crab)
        local right = Vector(forward.z, 0, -forward.x)
        return math.deg(math.atan2(v.x * right.x + v.z * right.z, v.x * forward.x + v.z * forward.z))
    end
    local function CameraAngle()
        local at, seen = AgentGetWorldPos(crab), AgentGetWorldPos(cam)
        return Angle(Vector(seen.x - at.x, 0, seen.z - at.z))
    end
    local function ClawAngle()
        local body, claw = AgentGetWorldPos(crab, "body"), AgentGetWorldPos(crab, "claw_l")
        return Angle(Vector(claw.x - body.x, 0, claw.z - body.z))
    end
    -- Turn the crab so that the camera stands square to its heading, on the nearer side: where
    -- the crab stands after the earlier stages depends on the machine's frame rate.
    AgentSetRot(crab, Vector(0, 0, 0))
    WaitForNextFrame()
    local straight = CameraAngle()
    AgentSetRot(crab, Vector(0, 10, 0))
    WaitForNextFrame()
    local perDegree = ((CameraAngle() - straight + 540) % 360 - 180) / 10  -- +1 or -1
    local square = straight >= 0 and 90 or -90
    AgentSetRot(crab, Vector(0, (square - straight) / perDegree, 0))
    WaitForNextFrame()
    local side, rest = CameraAngle(), ClawAngle()
    assert(math.abs(math.abs(side) - 90) < 2, string.format("the camera is %g degrees off the crab's heading", side))
    local controller = ChorePlay("crab_eyes")
    assert(controller ~= nil, "ChorePlay answered no controller")
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    local turned = ClawAngle() - rest
    ControllerKill(controller)
    AgentSetRot(crab, wasRot)
    -- A tenth of 40 degrees, give or take what the eyes' upward turn adds.
    assert(turned * side > 0 and math.abs(turned) >= 3 and math.abs(turned) <= 5,
        string.format("with the camera %g degrees off, the head turned %g degrees", side, turned))
    Say(string.format("eyes: with the active camera %s of the crab, crab_eyes.chore turned its head %.1f degrees toward it, a tenth of the eyes' 40",
        side > 0 and "right" or "left", math.abs(turned)))
end
