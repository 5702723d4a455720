-- The demo's stage of a scene's own time. Demo.lua runs this file for its global stage function
-- and lists it among its stages.

local Say, WaitUntil = DemoKit.Say, DemoKit.WaitUntil

-- How far `controller`'s time moved since `before` (a looping controller may have wrapped).
local function Moved(controller, before)
    local now = ControllerGetTime(controller)
    local moved = now - before
    if moved < 0 then moved = moved + ControllerGetLength(controller) end
    return moved, now
end

-- The crab's idle and walk cycle over `frames` frames at the harbour's time scale `scale`:
-- each one's time moved per second of frame time. The crab walks at 1 m a second of the
-- harbour's time (its walk animator reads the step from the position it had a frame before),
-- so its walk cycle follows the harbour's clock as a walk on a path would.
local function Rates(crab, idle, scale, frames)
    AgentSetProperty(AgentFind("harbour"), "Scene Time Scale", scale)
    local forward = AgentGetWalkAnimatorForwardController(crab)
    assert(forward ~= nil, "no walk cycle")
    local function Step()
        local at = AgentGetWorldPos(crab)
        AgentSetWalkAnimatorPrevPos(crab, Vector(at.x, at.y, at.z - GetFrameTime() * scale))
        WaitForNextFrame()
    end
    -- The walk fades in, and the new scale reaches both clocks, before the measure starts.
    WaitUntil("the walk to fade in", function()
        Step()
        return ControllerGetContribution(forward) >= 1
    end, { "crab_walk.anm" })
    Step()
    local idleAt, walkAt = ControllerGetTime(idle), ControllerGetTime(forward)
    local idleMoved, walkMoved, elapsed = 0, 0, 0
    for _ = 1, frames do
        Step()
        local moved
        moved, idleAt = Moved(idle, idleAt)
        idleMoved = idleMoved + moved
        moved, walkAt = Moved(forward, walkAt)
        walkMoved = walkMoved + moved
        elapsed = elapsed + GetFrameTime()
    end
    assert(elapsed > 0, "no frame time passed")
    return idleMoved / elapsed, walkMoved / elapsed
end

-- "time scale" stage: the harbour's "Scene Time Scale" at 0.5 slows the crab's idle
-- (crab_idle.anm, its walk animator's idle slot, applied through the crab's animation manager,
-- which gives the slot's controller the harbour's clock) and its walk cycle (crab_walk.anm) to
-- half their speed at 1; then the scale goes back to 1. Measured as each controller's time
-- moved per second of frame time, so a slow or uneven frame rate leaves the ratios alone.
function SlowTheHarbourTime()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local idle = AgentGetWalkAnimatorIdleController(crab)
    assert(idle ~= nil and ControllerIsPlaying(idle), "the crab's idle does not play")
    local idleAtOne, walkAtOne = Rates(crab, idle, 1, 20)
    local idleAtHalf, walkAtHalf = Rates(crab, idle, 0.5, 20)
    AgentSetProperty(AgentFind("harbour"), "Scene Time Scale", 1)
    WaitUntil("the walk to fade out", function()
        return ControllerGetContribution(AgentGetWalkAnimatorForwardController(crab)) <= 0
    end)
    assert(idleAtOne > 0 and walkAtOne > 0, string.format("idle %g, walk %g at time scale 1", idleAtOne, walkAtOne))
    local idleRatio, walkRatio = idleAtHalf / idleAtOne, walkAtHalf / walkAtOne
    assert(math.abs(idleRatio - 0.5) < 0.05, string.format("the idle ran at %g of its speed at time scale 0.5", idleRatio))
    assert(math.abs(walkRatio - 0.5) < 0.15,
        string.format("the walk cycle ran at %g of its speed at time scale 0.5", walkRatio))
    Say("time scale: at the harbour's time scale 0.5 the crab's idle crab_idle.anm and walk cycle crab_walk.anm " ..
        "moved at half their speed at 1, per second of frame time")
    -- A graph dialog's timed wait counts the bottom scene's time: with the harbour's time
    -- standing still, the 0.5 s wait of "demo_wait.dlog" holds for a whole second of frames,
    -- and it ends once the harbour's time runs again.
    AgentSetProperty(AgentFind("harbour"), "Scene Time Scale", 0)
    local dialog = DlgRun("demo_wait", "wait_begin")
    assert(dialog ~= -1, "the wait dialog did not start")
    local held = 0
    while held < 1 do
        WaitForNextFrame()
        held = held + GetFrameTime()
    end
    local heldWhileStill = DlgIsRunning(dialog)
    AgentSetProperty(AgentFind("harbour"), "Scene Time Scale", 1)
    assert(heldWhileStill, "the dialog's wait ended while the harbour's time stood still")
    DlgWait(dialog)
    Say("time scale: the graph dialog's 0.5 s wait held while the harbour's time stood still and ended once it ran")
end
