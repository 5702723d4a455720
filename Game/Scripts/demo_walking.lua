-- The demo's stages of walking: walk boxes, the crab walked, stepped, pathed, steered and hopped,
-- a camera that follows it, a trigger it walks through, and a hermit's short walk. Demo.lua runs
-- this file for its global stage functions and lists them among its stages.

local Say, WaitUntil, Near = DemoKit.Say, DemoKit.WaitUntil, DemoKit.Near

-- A selectable crate on the quay's walk boxes (harbour_quay.wbox: 4 x 4 cells of one metre
-- around the origin): a ray enters its box, and the walk boxes are closed around it with a
-- margin, opened again without one (the cells the margin alone reached stay closed), then
-- all opened.
local function Walkable(x, z) return WalkBoxesValidatePosition("harbour_quay", Vector(x, 0, z)) end

function WalkAroundTheCrate()
    local crate = AgentCreate("crate", "module_selectable", Vector(0.5, 0, 0.5))
    assert(crate ~= nil, "no crate created")
    local selectable = {}
    for _, agent in ipairs(SceneGetSelectableAgents("harbour")) do selectable[#selectable + 1] = AgentGetName(agent) end
    -- Newest first: the crate, then the crab (selectable since it was created).
    assert(table.concat(selectable, " ") == "crate crab", "selectable agents: " .. table.concat(selectable, " "))
    local enters = MathRayAgentIntersect(Vector(-5, 0, 0.5), Vector(10, 0, 0), "crate")
    assert(enters ~= nil, "the ray missed the crate")
    assert(Walkable(0.5, 0.5) and Walkable(1.8, 1.3) and Walkable(-1.5, -1.5), "the quay is not open")
    WalkBoxesDisableAreaAroundAgent("harbour_quay", "crate", 0.8)
    local closed = not Walkable(0.5, 0.5) and not Walkable(1.8, 1.3) and Walkable(-1.5, -1.5)
    WalkBoxesEnableAreaAroundAgent("harbour_quay", "crate")
    local reopened = Walkable(0.5, 0.5) and not Walkable(1.8, 1.3)
    WalkBoxesEnableAll("harbour_quay")
    assert(closed and reopened and Walkable(1.8, 1.3), "the walk-box area did not follow the crate")
    Say(string.format("walk-box area: crate selectable, a ray enters its box at %.2f; the quay closed around " ..
        "it with a margin of 0.8, reopened without it but for the margin's cells", enters))
    AgentDestroy(crate)
end

-- The crab's walk animator (its class set inherits module_walk_animator.prop) plays the idle
-- "crab_idle.anm" and drives the walk cycle "crab_walk.anm" from the crab's motion since the
-- last frame. The stage tells it, frame by frame, that the crab was 0.02 units further back
-- (AgentSetWalkAnimatorPrevPos): the cycle fades in while the crab walks and out once it stops.
function WalkTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local idle = ControllerFind("crab_idle.anm")
    assert(idle ~= nil, "no idle controller")
    assert(ControllerIsPlaying(idle), "the idle does not play")
    assert(AgentGetWalkAnimatorIdleController(crab) == idle, "the walk animator's idle is another controller")
    local forward = AgentGetWalkAnimatorForwardController(crab)
    assert(forward ~= nil, "no walk cycle")
    assert(ControllerGetContribution(forward) == 0, "the crab walks before it moves")
    WaitUntil("the walk to fade in", function()
        if ControllerGetContribution(forward) >= 1 then
            return true
        end
        local at = AgentGetWorldPos(crab)
        AgentSetWalkAnimatorPrevPos(crab, Vector(at.x, at.y, at.z - 0.02))
        return false
    end, { "crab_walk.anm" })
    local walking = ControllerGetContribution(forward)
    WaitUntil("the walk to fade out", function() return ControllerGetContribution(forward) <= 0 end)
    Say(string.format("walk: the idle crab_idle.anm plays; the walk cycle rose to %g while the crab moved and fell to %g after",
        walking, ControllerGetContribution(forward)))
end

-- "footsteps" stage: the crab's class set inherits module_footsteps.prop, watching crab.skl's
-- legs leg_l and leg_r: a leg that rose above 0.3 over the crab and comes down below 0.15
-- plays the next sound of the list for the footstep material under the crab on the harbour's
-- "Footstep Walk Boxes" (harbour_quay.wbox, whose floor has the default material), here
-- demo_step.wav (1100 Hz). crab_steps.chore, paused and set to its times, lifts leg_l (0.5 s)
-- and leg_r (1.5 s) and sets both down (1 s), twice each, 0.4 s apart; the stage lends the
-- steps their volume only while it runs.
function StepTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local function Height(leg) return AgentGetWorldPos(crab, leg).y - AgentGetWorldPos(crab).y end
    local function SetAndSettle(controller, time)
        ControllerSetTime(controller, time)
        WaitForNextFrame()
        WaitForNextFrame()
    end
    local controller = ChorePlay("crab_steps")
    assert(controller ~= nil, "ChorePlay answered no controller for crab_steps")
    ControllerPause(controller)
    AgentSetProperty(crab, "Footsteps - Volume Adjust", 0.9)
    local downs = {}
    for _, step in ipairs({ { "leg_l", 0.5 }, { "leg_r", 1.5 }, { "leg_l", 0.5 }, { "leg_r", 1.5 } }) do
        SetAndSettle(controller, step[2])
        assert(Height(step[1]) > 0.3, string.format("%s rose only to %g", step[1], Height(step[1])))
        SetAndSettle(controller, 1.0)
        assert(Height(step[1]) < 0.15, string.format("%s came down only to %g", step[1], Height(step[1])))
        downs[#downs + 1] = step[1]
        Sleep(0.4)
    end
    AgentSetProperty(crab, "Footsteps - Volume Adjust", 0)
    ControllerKill(controller)
    Say("footsteps: " .. table.concat(downs, " ") .. " came down on harbour_quay.wbox, one step sound each")
end

-- "path" stage: the crab walks on the quay's walk boxes (its walk animator's "Walk Animator -
-- Walk Boxes" set to harbour_quay.wbox) with PathAgentToAndWait, its walk cycle contributing
-- while it goes; it arrives on the point with nothing of the path left. Then it is thrown in
-- one second under gravity to a point of the quay: the done-moving callback tells the landing.
-- In time mode the frame that reaches the time ends the motion and keeps the position before
-- it, so the crab lands on its arc one frame short of the target: its height matches the
-- closed form (a start speed up of 4.9 m/s for a throw of 1 s between equal heights) at the
-- time its horizontal travel gives, and that time is within 0.1 s of the end.
gPathLanded = nil
function DemoOnPathLanded(name)
    gPathLanded = { name = name, at = AgentGetWorldPos(AgentFind(name)) }
end

function PathTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local home, facing = AgentGetPos(crab), AgentGetRot(crab)
    AgentSetProperty(crab, "Walk Animator - Walk Boxes", "harbour_quay.wbox")
    assert(PathAgentGetWalkBoxes(crab) ~= nil, "the crab has no walk boxes")
    AgentSetPos(crab, Vector(-1.5, 0, 0.5))
    local goal = Vector(1.5, 0, -0.5)
    local forward = AgentGetWalkAnimatorForwardController(crab)
    assert(forward ~= nil, "no walk cycle")
    local walking, arrived = 0, false
    ThreadStart(function()
        while not arrived do
            walking = math.max(walking, ControllerGetContribution(forward))
            WaitForNextFrame()
        end
    end)
    PathAgentToAndWait(crab, goal)
    arrived = true
    local at = AgentGetWorldPos(crab)
    local off = math.sqrt((at.x - goal.x) ^ 2 + (at.z - goal.z) ^ 2)
    assert(off < 0.01, string.format("the crab stopped at (%g, %g, %g), %g from the point", at.x, at.y, at.z, off))
    local left = PathAgentGetPathDistanceRemaining(crab)
    assert(left == 0, "path distance remaining after arrival: " .. tostring(left))
    assert(walking > 0, "the walk cycle never contributed while the crab walked")
    Say(string.format("path: PathAgentToAndWait walked the crab on harbour_quay.wbox to (%.2f, %.2f), its walk cycle contributing; %g of the path left",
        goal.x, goal.z, left))

    local target = Vector(-0.5, 0, 1.5)
    gPathLanded = nil
    PhysicsSetDoneMovingCallback("DemoOnPathLanded")
    local from = AgentGetWorldPos(crab)
    PhysicsMoveAgentToByTime(crab, target, 1, true, true)
    local top = from.y
    WaitUntil("the throw to land", function()
        top = math.max(top, AgentGetWorldPos(crab).y)
        return gPathLanded ~= nil
    end)
    assert(gPathLanded.name == "crab", "the callback named " .. tostring(gPathLanded.name))
    local landed = gPathLanded.at
    local across = math.sqrt((target.x - from.x) ^ 2 + (target.z - from.z) ^ 2)
    local t = math.sqrt((landed.x - from.x) ^ 2 + (landed.z - from.z) ^ 2) / across
    local height = from.y + 4.9 * t - 4.9 * t * t
    assert(math.abs(landed.y - height) < 0.001, string.format("the crab landed at height %g, not %g on its arc", landed.y, height))
    assert(t > 0.9 and t <= 1.0, string.format("the crab landed at %g s of its 1 s arc", t))
    assert(top > from.y + 1.1 and top < from.y + 1.23, string.format("the throw rose to %g", top - from.y))
    Say(string.format("path: thrown in 1 s under gravity, %s rose near 1.2 and landed on its arc within 0.1 s of (%.1f, %.1f, %.1f), as its done-moving callback told",
        gPathLanded.name, target.x, target.y, target.z))
    gPathLanded = nil
    AgentSetPos(crab, home)
    AgentSetRot(crab, facing)
end

-- The crab gets the locomotion blend-graph manager crab.bgm (built from crab.bgm.json: a start,
-- a loop and a stop graph over crab_stride.anm and crab_idle.anm) and is steered through
-- "Player - Current Speed" and "Player - Current Direction": its walk animator publishes the
-- forward and angular velocities, the loop's walk cycle moves it forward through its mover and
-- the direction turns it. At speed 0 the stop graph eases in at the loop's phase and the crab
-- comes to rest.
function SteerTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    AgentEnableMover(crab, true)
    AgentSetProperty(crab, "Locomotion Blend Graph Manager", "crab.bgm")
    local runtime = AgentGetRuntimeProperties(crab)
    local from, facing = AgentGetWorldPos(crab), AgentGetForwardVec(crab)
    AgentSetProperty(crab, "Player - Current Speed", 1)
    AgentSetProperty(crab, "Player - Current Direction", 30)
    local forward, turn = 0, 0
    WaitUntil("the crab to walk and turn", function()
        forward = PropertyGet(runtime, "Walk Animator - Forward Velocity") or 0
        turn = math.max(turn, math.abs(PropertyGet(runtime, "Walk Animator - Angular Velocity") or 0))
        local at, now = AgentGetWorldPos(crab), AgentGetForwardVec(crab)
        local ahead = (at.x - from.x) * facing.x + (at.z - from.z) * facing.z
        local turned = math.abs(now.x * facing.z - now.z * facing.x)
        return ahead > 0.5 and turned > 0.1
    end)
    AgentSetProperty(crab, "Player - Current Direction", 0)
    AgentSetProperty(crab, "Player - Current Speed", 0)
    local rest = AgentGetWorldPos(crab)
    local still = 0
    WaitUntil("the crab to stop", function()
        local at = AgentGetWorldPos(crab)
        if math.abs(at.x - rest.x) + math.abs(at.z - rest.z) < 1e-4 then
            still = still + 1
        else
            still = 0
        end
        rest = at
        return still >= 10 and (PropertyGet(runtime, "Walk Animator - Forward Velocity") or 0) == 0
    end)
    AgentSetProperty(crab, "Player - Current Speed", -1)
    Say(string.format("locomotion: crab.bgm walked the crab forward at %.2f and turned it at %.2f rad/s; at speed 0 it stopped",
        forward, turn))
end

-- The chore "crab_hop.chore" plays "crab_hop.anm", whose "absoluteNode" (a mover value) keys
-- the crab from (1, 0, 2) at 0 s to (3, 0, 2) at 2 s: paused and set to a few times, the crab's
-- mover places it there at the next frame.
function HopTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local controller = ChorePlay("crab_hop")
    assert(controller ~= nil, "ChorePlay answered no controller")
    ControllerPause(controller)
    local xs = {}
    for _, step in ipairs({ { 1, Vector(2, 0, 2) }, { 0.5, Vector(1.5, 0, 2) }, { 1.5, Vector(2.5, 0, 2) } }) do
        ControllerSetTime(controller, step[1])
        WaitForNextFrame()
        local at = AgentGetWorldPos(crab)
        assert(Near(at, step[2]), string.format("the crab at %g s is at (%g, %g, %g)", step[1], at.x, at.y, at.z))
        xs[#xs + 1] = string.format("%.1f", at.x)
    end
    ControllerKill(controller)
    Say("mover: crab_hop.chore placed the crab at x " .. table.concat(xs, " ") .. " at 1 0.5 1.5 s, as crab_hop.anm keys it")
end

-- The camera "crab_cam" (its class set demo_crab_cam.prop inherits the camera and navigation
-- camera modules) orbits the crab at the module's orbit offset, radius 1 with no turn: it
-- stands 1 from the crab along +z and turns to the crab's look-at node "LookHere" (which the
-- crab's walk animator keeps above it). Moved 2 along x, the crab takes the camera along; the
-- camera settles again, facing the node.
function FollowTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    AgentSetPos(crab, Vector(1, 0, 2))
    local cam = AgentCreate("crab_cam", "demo_crab_cam")
    assert(cam ~= nil, "no camera agent")
    CameraSetNavTargetOffset(cam, 0, 0, 0)
    CameraSetNavTarget(cam, crab)
    CameraSetNavMode(cam, "eOrbit")
    local function SettleAt(at)
        WaitUntil("the camera to settle", function()
            return Near(AgentGetWorldPos(cam), at) and CameraGetSettled(cam)
        end)
        local look = AgentGetWorldPos(crab, "LookHere")
        assert(look ~= nil, "the crab has no LookHere node")
        local to = Vector(look.x - at.x, look.y - at.y, look.z - at.z)
        local length = math.sqrt(to.x * to.x + to.y * to.y + to.z * to.z)
        local forward = AgentGetForwardVec(cam)
        -- Settled: within the camera's 1.5 degrees of its goal.
        local dot = (forward.x * to.x + forward.y * to.y + forward.z * to.z) / length
        assert(dot > 0.9995, string.format("the camera faces (%g, %g, %g), not the node at (%g, %g, %g)",
            forward.x, forward.y, forward.z, look.x, look.y, look.z))
        return look.y - AgentGetWorldPos(crab).y
    end
    SettleAt(Vector(1, 0, 3))
    AgentSetPos(crab, Vector(3, 0, 2))
    local height = SettleAt(Vector(3, 0, 3))
    local at = AgentGetWorldPos(cam)
    AgentDestroy(cam)
    Say(string.format("navigation camera: crab_cam orbits the crab 1 along z, settled at (%g, %g, %g) facing its LookHere node %.1f above it after the crab moved 2",
        at.x, at.y, at.z, height))
end

-- The harbour's trigger "gate" (harbour.scene, module_trigger.prop) watches the selection
-- boxes of the scene's agents: the crab (selectable through demo_crab.prop) walked into its
-- corner of the quay calls crabEnteredgate, walked out crabExitedgate; hidden inside, it leaves.
-- Later stages may walk the crab through the gate too: only the "trigger" stage listens.
local gGateCalls = nil
function crabEnteredgate()
    if gGateCalls == nil then return end
    gGateCalls[#gGateCalls + 1] = "entered"
    Say("trigger: crab entered gate")
end
function crabExitedgate()
    if gGateCalls == nil then return end
    gGateCalls[#gGateCalls + 1] = "exited"
    Say("trigger: crab exited gate")
end

function WalkThroughTheGate()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local home = AgentGetPos(crab)
    gGateCalls = {}
    local function Calls() return table.concat(gGateCalls, " ") end
    AgentSetPos(crab, Vector(-1.5, 0, -1.5))
    WaitForNextFrame()
    assert(Calls() == "entered", "after walking in: " .. Calls())
    AgentSetPos(crab, Vector(1, 0, 1))
    WaitForNextFrame()
    assert(Calls() == "entered exited", "after walking out: " .. Calls())
    AgentSetPos(crab, Vector(-1.5, 0, -1.5))
    WaitUntil("the crab back in the gate", function() return #gGateCalls == 3 end)
    AgentHide(crab, true)
    WaitUntil("the hidden crab to leave the gate", function() return #gGateCalls == 4 end)
    assert(Calls() == "entered exited entered exited", "hidden inside: " .. Calls())
    -- Shown again away from the gate: nothing more is called.
    AgentSetPos(crab, home)
    AgentHide(crab, false)
    WaitUntil("the crab shown again", function() return not AgentIsHidden(crab) end)
    WaitForNextFrame()
    assert(#gGateCalls == 4, "shown again: " .. Calls())
    gGateCalls = nil
end

-- "short walk" stage: a hermit crab whose class set (demo_hermit.prop) inherits the path-to
-- module's set walks on the quay's walk boxes (its class set names them); its "Max Path Length", set with
-- PathAgentSetMaxPathLength, cuts the walk short: sent 2.4 m across the quay with a length of
-- 1, it stops after one metre of its path.
-- "after effects" stage: the same class set inherits module_after_effect.prop, so the hermit
-- carries the after-effect flag; its "Selectable" key and RenderSetAgentSelectableAE both set
-- it, and an agent without the module (the crab) takes the call as nothing.
function WalkTheHermitShort()
    local hermit = AgentCreate("hermit", "demo_hermit", Vector(-1.2, 0, 0))
    assert(hermit ~= nil, "no hermit")
    -- Its modules attach in the frame after its creation; its path mover finds the path-to
    -- module when the first path call makes the mover.
    WaitForNextFrame()
    local start, goal = AgentGetWorldPos(hermit), Vector(1.2, 0, 0)
    PathAgentSetMaxPathLength(hermit, 1)
    assert(AgentGetProperty(hermit, "Max Path Length") == 1, "the hermit's Max Path Length was not set")
    -- The key's change reaches the module with the frame's delivery of property callbacks.
    WaitForNextFrame()
    PathAgentToAndWait(hermit, goal)
    local at = AgentGetWorldPos(hermit)
    local walked = math.sqrt((at.x - start.x) ^ 2 + (at.z - start.z) ^ 2)
    local short = math.sqrt((at.x - goal.x) ^ 2 + (at.z - goal.z) ^ 2)
    assert(walked > 0.5 and walked < 1.01, string.format("the hermit walked %g m with a Max Path Length of 1", walked))
    assert(short > 1, string.format("the hermit stopped %g m from the point", short))
    Say(string.format("short walk: with a Max Path Length of 1 the hermit stopped after %.1f m, %.1f m short of the point",
        walked, short))
end

function MarkTheHermit()
    local hermit = AgentFind("hermit")
    assert(hermit ~= nil, "no hermit")
    assert(AgentGetProperty(hermit, "Selectable") == false, "the hermit starts selectable")
    AgentSetProperty(hermit, "Selectable", true)
    assert(AgentGetProperty(hermit, "Selectable") == true, "the hermit's Selectable key was not set")
    RenderSetAgentSelectableAE(hermit, false)
    RenderSetAgentSelectableAE(AgentFind("crab"), true)
    AgentDestroy(hermit)
    WaitUntil("the hermit's destruction", function() return not AgentExists("hermit") end)
    Say("after effects: the hermit marked selectable by its key, cleared by RenderSetAgentSelectableAE, then destroyed")
end
