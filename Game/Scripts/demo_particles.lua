-- The particle and particle-skeleton stages of the demo, run by Demo.lua's stage list: a burst
-- emitter and a trail behind a moving agent, a rope of
-- particles held as a chain and drawn as a smooth ribbon, cut by an affector of its group, and a
-- puppet whose joints the particle IK skeleton holds to their bone lengths and bend limits.

local Say, WaitUntil, HoldFrames = DemoKit.Say, DemoKit.WaitUntil, DemoKit.HoldFrames

-- A burst emitter (twenty particles at once, "smoke_burst.prop") over the demo's particle
-- properties: its first spawning frame makes all twenty, which the spawn counter answers once;
-- they live one second. The puffs ("demo_smoke.sprite") rise from the quay before harbour_cam
-- and fade where they meet the ground (the soft depth test); the view holds still while they
-- live, so a frame capture after the line "Demo: particles: a burst emitter ..." shows them.
function BurstParticles()
    -- Emitters made from here on take their turbulence seeds from this number, not the clock.
    PropertyCreate("prefs.prop", "Particle Turbulence Seed", "int", 7)
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 0.8, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    local smoke = AgentCreate("smoke", "smoke_burst", Vector(-0.4, 0.05, -3.2))
    assert(smoke ~= nil, "no emitter agent created")
    AgentSetProperty(smoke, "Emitter - Properties", "demo_smoke.particle")
    AgentSetProperty(smoke, "Emitter - Sprite", "demo_smoke.sprite")
    AgentSetProperty(smoke, "Emitter - Soft Depth Test", true)
    WaitUntil("the burst", function() return ParticleEmitterGetCount(smoke) > 0 end)
    local spawned = ParticleEmitterGetAndResetSpawnCounter(smoke)
    assert(spawned == 20, "spawned " .. tostring(spawned))
    local again = ParticleEmitterGetAndResetSpawnCounter(smoke)
    assert(again == 0, "spawned again " .. tostring(again))
    local alive = ParticleEmitterGetCount(smoke)
    assert(alive == 20, "alive " .. tostring(alive))
    Say("particles: a burst emitter spawned " .. spawned .. " at once, then " .. again .. "; " .. alive .. " alive")
    -- They live 1 s: frame by frame the count only falls, and it is 0 within 2 s of game time.
    local start, last, counts = GetTotalTime(), alive, { tostring(alive) }
    while last > 0 do
        WaitForNextFrame()
        local now = ParticleEmitterGetCount(smoke)
        assert(now <= last, "the burst's count rose from " .. last .. " to " .. now)
        assert(GetTotalTime() - start <= 2, now .. " of the burst still alive after 2 s")
        if now ~= last then
            counts[#counts + 1] = tostring(now)
        end
        last = now
    end
    print("particles: the burst's counts " .. table.concat(counts, " "))
    Say("particles: the burst's " .. alive .. " fell to 0 within 2 s of game time and never rose")
    AgentDestroy(smoke)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
end

-- A trail emitter ("smoke_trail.prop") spawns by the distance its agent moves, over the frames
-- the script moves it: a step of 1 gives 1 x 1 / 0.5 = 2 particles, a step of 2 gives 8.
function TrailParticles()
    local trail = AgentCreate("trail", "smoke_trail")
    assert(trail ~= nil, "no trail agent created")
    AgentSetProperty(trail, "Emitter - Properties", "demo_smoke.particle")
    AgentSetProperty(trail, "Emitter - Sprite", "demo_smoke.sprite")
    WaitForNextFrame()
    WaitForNextFrame()
    local still = ParticleEmitterGetAndResetSpawnCounter(trail)
    assert(still == 0, "spawned standing still " .. tostring(still))
    AgentSetPos(trail, Vector(1, 0, 0))
    WaitUntil("the first step", function() return ParticleEmitterGetCount(trail) > 0 end)
    local first = ParticleEmitterGetAndResetSpawnCounter(trail)
    assert(first == 2, "first step spawned " .. tostring(first))
    AgentSetPos(trail, Vector(3, 0, 0))
    WaitUntil("the second step", function() return ParticleEmitterGetCount(trail) > first end)
    local second = ParticleEmitterGetAndResetSpawnCounter(trail)
    assert(second == 8, "second step spawned " .. tostring(second))
    local alive = ParticleEmitterGetCount(trail)
    Say("particle trail: steps of 1 and 2 spawned " .. first .. " and " .. second .. "; " .. alive .. " alive")
    AgentDestroy(trail)
end

local function Sub(a, b) return Vector(a.x - b.x, a.y - b.y, a.z - b.z) end
local function Length(v) return math.sqrt(v.x * v.x + v.y * v.y + v.z * v.z) end

-- The angle in degrees between two directions.
local function Degrees(a, b)
    local c = (a.x * b.x + a.y * b.y + a.z * b.z) / (Length(a) * Length(b))
    return math.deg(math.acos(math.max(-1, math.min(1, c))))
end

-- "particle rope" stage: eight particles of "demo_rope.prop" spawn at once in a box before
-- harbour_cam; the chain constraint (pinned at the emitter) puts each a fixed step from the one
-- before, and the strip builder draws them in that order as one ribbon facing the camera that
-- runs smoothly through them, four points between neighbours. The rope stands still (no speed,
-- no force), so the view holds for frames before and after "Demo: particle rope drawn" (a frame
-- capture can wait for it). The rope's particles are bound to the affector group "rope", which
-- holds the kill plane "rope_cut": behind the rope it takes none; moved past it, all of them.
function DemoParticleRope()
    PropertyCreate("prefs.prop", "Particle Turbulence Seed", "int", 7)
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    local cut = AgentCreate("rope_cut", "demo_rope_cut", Vector(0, 1.2, -4.2))
    assert(cut ~= nil, "no affector agent created")
    local rope = AgentCreate("rope", "demo_rope", Vector(-0.5, 1.1, -3.5))
    assert(rope ~= nil, "no rope agent created")
    AgentSetProperty(rope, "Emitter - Particle Group", "rope")
    AgentSetProperty(rope, "Emitter - Properties", "demo_smoke.particle")
    AgentSetProperty(rope, "Emitter - Sprite", "demo_title_cells.sprite")
    HoldFrames(2)
    AgentSetProperty(rope, "Emitter - Enabled", true)
    WaitUntil("the rope", function() return ParticleEmitterGetCount(rope) > 0 end)
    HoldFrames(3)
    local alive = ParticleEmitterGetCount(rope)
    assert(alive == 8, "the rope has " .. alive .. " particles")
    Say("particle rope drawn")
    HoldFrames(8)
    assert(ParticleEmitterGetCount(rope) == 8, "the kill plane behind the rope took " ..
        (8 - ParticleEmitterGetCount(rope)) .. " of its particles")
    -- Past the rope: every particle is behind the plane at the next step.
    AgentSetPos(cut, Vector(0, 1.2, -3.0))
    local frames = 0
    WaitUntil("the cut", function()
        frames = frames + 1
        return ParticleEmitterGetCount(rope) == 0
    end)
    assert(frames <= 4, "the cut took " .. frames .. " frames")
    print("particle rope: the cut took " .. frames .. " frames")
    Say("particle rope: the kill plane of its group, moved past the rope, took all " .. alive .. " particles")
    AgentDestroy(rope)
    AgentDestroy(cut)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- "puppet constraints" stage: the puppet ("demo_puppet.prop", skeleton demo_puppet.skl) plays
-- demo_puppet_fold.chore, held at 0.5 s and then at 1.5 s, which lifts its head 0.5 above the
-- neck (its bone is 0.2 long), folds the left forearm 150 degrees back along the upper arm and
-- swings the right arm (whose turn the right arm's keys limit). Without animation
-- constraints the joints take that pose; with " Use Animation Constraints " the chore's particle
-- IK module builds the puppet's constraints, and the solve keeps the head's bone at its rest
-- length and the elbow within its 90-degree fold.
function DemoPuppetConstraints()
    local puppet = AgentCreate("puppet", "demo_puppet", Vector(3, 0, 3))
    assert(puppet ~= nil, "no puppet created")
    local function Pose()
        local neck, head = AgentGetWorldPos(puppet, "Neck"), AgentGetWorldPos(puppet, "Head")
        local arm, elbow, wrist = AgentGetWorldPos(puppet, "Arm L"), AgentGetWorldPos(puppet, "Elbow L"),
            AgentGetWorldPos(puppet, "Wrist L")
        return Length(Sub(head, neck)), Degrees(Sub(elbow, arm), Sub(wrist, elbow))
    end
    local function Hold()
        local controller = ChorePlay("demo_puppet_fold")
        assert(controller ~= nil, "ChorePlay answered no controller")
        ControllerPause(controller)
        ControllerSetTime(controller, 0.5)
        HoldFrames(2)
        ControllerSetTime(controller, 1.5)  -- a jump: the right arm turns faster than its limits
        HoldFrames(3)
        local neck, bend = Pose()
        ControllerKill(controller)
        WaitForNextFrame()
        return neck, bend
    end
    local freeNeck, freeBend = Hold()
    assert(math.abs(freeNeck - 0.5) < 1e-3, string.format("the free head is %g from the neck", freeNeck))
    assert(math.abs(freeBend - 150) < 0.5, string.format("the free elbow bends %g degrees", freeBend))
    AgentSetProperty(puppet, " Use Animation Constraints ", true)
    WaitForNextFrame()  -- the key's callbacks run with the frame's, before the chore builds on them
    local heldNeck, heldBend = Hold()
    assert(math.abs(heldNeck - 0.2) < 0.01, string.format("the held head is %g from the neck", heldNeck))
    assert(heldBend < 92, string.format("the held elbow bends %g degrees", heldBend))
    print(string.format("puppet constraints: held at %.3f from the neck, the elbow bent %.1f degrees", heldNeck, heldBend))
    Say(string.format("puppet constraints: demo_puppet_fold.chore puts the head %.1f from the neck and bends the elbow %.0f degrees; the joint constraints hold the head's bone at 0.2 and the elbow within 90",
        freeNeck, freeBend))
    AgentDestroy(puppet)
    WaitForNextFrame()
end
