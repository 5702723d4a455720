-- The demo's stage of a render object drawn from more than one mesh. Demo.lua runs this file for
-- its global stage function and lists it among its stages.

local Say, HoldFrames = DemoKit.Say, DemoKit.HoldFrames

-- "buoy pair" stage: buoy_pair (demo_buoy_pair.prop) is one render object of two meshes,
-- buoy.d3dmesh at the agent, which stands 6 m left of the quay view and out of it, and
-- buoy_far.d3dmesh, the same buoy 6 m along x, which floats on the quay's right where the
-- "pre-shader" stage's buoy did. The object is culled by one bound, the merge of its meshes'
-- spheres: seen from the quay view, where only the far buoy is, it is drawn (had its bound been
-- the first mesh's alone, nothing would be). The view holds still around "Demo: buoy pair drawn
-- by its far mesh" (Playhost.DrawsTheDemo captures it); then the pair goes and the camera is put
-- back.
function DrawTheBuoyPair()
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    local pair = AgentCreate("buoy_pair", "demo_buoy_pair", Vector(-5.0, 0, -2.8))
    assert(pair ~= nil, "no buoy pair")
    assert(AgentHasProperty(pair, "D3D Mesh") and AgentHasProperty(pair, "D3D Mesh List"), "the pair names no meshes")
    HoldFrames(3)
    Say("buoy pair drawn by its far mesh")
    HoldFrames(8)
    AgentDestroy(pair)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end
