-- Stages of the demo around chore cuts: a cut's clip filter, and a chore whose root motion is
-- relative. Dofile'd by Demo.lua; each stage is a global.

local Say = DemoKit.Say

-- "clip filter" stage: crab_clip.chore keys the crab with crab_stretch.anm (1.4 of its height
-- at 1 s) and crab_mood.anm ("cross" from 1 s to 1.8 s). Playing it plays its master cut
-- crab_clip_stretch instead, whose one resource plays crab_clip.chore again through a link,
-- filtered: only the crab ("Crab" in the filter: names match without regard to case), and of
-- its resources only crab_stretch.anm. Paused at 1 and 1.2 s, the crab stretches as the chore
-- says while its mood stays as it was.
function ClipTheCrabChore()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local mood = crab.Mood
    assert(mood ~= "cross", "the crab is cross before the chore")
    local controller = ChorePlay("crab_clip")
    assert(controller ~= nil, "ChorePlay answered no controller for crab_clip")
    ControllerPause(controller)
    local heights = {}
    for _, time in ipairs({ 1.0, 1.2 }) do
        ControllerSetTime(controller, time)
        WaitForNextFrame()
        WaitForNextFrame()
        heights[#heights + 1] = AgentGetProperty(crab, "Render Axis Scale").y
        assert(crab.Mood == mood, string.format("the crab's mood at %g s is %s: crab_mood.anm was not filtered out",
            time, tostring(crab.Mood)))
    end
    ControllerKill(controller)
    WaitForNextFrame()
    AgentSetProperty(crab, "Render Axis Scale", Vector(1, 1, 1))
    crab.Mood = mood
    assert(math.abs(heights[1] - 1.4) < 1e-3 and math.abs(heights[2] - 1.32) < 1e-3,
        string.format("the crab stood %g and %g high at 1 and 1.2 s", heights[1], heights[2]))
    Say(string.format("clip filter: crab_clip.chore played its master cut crab_clip_stretch, whose filter kept"
        .. " crab_stretch.anm (the crab %.2f then %.2f high at 1 and 1.2 s) and left out crab_mood.anm (the crab"
        .. " stayed %s)", heights[1], heights[2], tostring(mood)))
end

-- "relative root motion" stage: crab_glide.chore's resource carries the bit that makes its
-- agent's mover keys relative: crab_glide.anm keys the crab's mover ("absoluteNode") from 0 to
-- 0.5 ahead over 1 s on knots, which the mover takes as a speed, the keys' rate of change. In
-- the second the chore plays the crab glides half a metre along its facing and keeps that place
-- when the chore ends (absolute keys would have put it back at its start when they stopped).
function GlideTheCrab()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local start, position = AgentGetWorldPos(crab), AgentGetPos(crab)
    local controller = ChorePlay("crab_glide")
    assert(controller ~= nil, "ChorePlay answered no controller for crab_glide")
    DemoKit.WaitUntil("crab_glide.chore to end", function() return not ControllerIsPlaying(controller) end)
    WaitForNextFrame()
    local at = AgentGetWorldPos(crab)
    AgentSetPos(crab, position)
    WaitForNextFrame()
    local moved = Vector(at.x - start.x, at.y - start.y, at.z - start.z)
    local distance = math.sqrt(moved.x * moved.x + moved.y * moved.y + moved.z * moved.z)
    -- Half a metre, give or take the frames around the chore's start and end (a frame is at most
    -- 0.1 s of game time); the keys' values taken as a speed would have given a quarter.
    assert(distance > 0.4 and distance < 0.7 and math.abs(moved.y) < 1e-3,
        string.format("crab_glide.chore moved the crab by (%g, %g, %g)", moved.x, moved.y, moved.z))
    Say("relative root motion: crab_glide.chore glided the crab about half a metre in the second it played,"
        .. " crab_glide.anm's keys taken as a speed of 0.5 a second")
end
