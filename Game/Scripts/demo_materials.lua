-- Stages of the demo that draw materials: a screen showing a render texture and a buoy whose
-- colour a pre-shader computes. Each defines a global stage function that Demo.lua lists; each
-- puts the camera back and destroys what it made.

local Say, HoldFrames = DemoKit.Say, DemoKit.HoldFrames

-- The quay seen as the other renderer stages see it; the old placing is given back by the
-- returned function.
local function MaterialsFrameTheQuay()
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    return function()
        AgentSetPos(cam, camPos)
        AgentSetRot(cam, camRot)
    end
end

-- "render texture" stage: harbour_monitor (demo_monitor.prop) stands on the quay's left; its
-- screen's material shows the title's picture until "monitor - Render Camera" names monitor_cam,
-- a camera far out at sea (the viewport inset's class), from then on the harbour as that camera
-- sees it, drawn each frame into a render texture before the main view. The view holds still
-- around "Demo: render texture shown" (Playhost.DrawsTheDemo captures one).
function ShowTheRenderTexture()
    local restore = MaterialsFrameTheQuay()
    local monitorCam = AgentCreate("monitor_cam", "demo_inset_cam", Vector(0, 4, -12))
    local monitor = AgentCreate("harbour_monitor", "demo_monitor", Vector(-0.75, 0.15, -2.6))
    assert(monitorCam ~= nil and monitor ~= nil, "no monitor camera or monitor")
    AgentSetRot(monitorCam, Vector(10, 0, 0))
    -- The screen's face towards the camera is the box's back: its picture stands upright.
    AgentSetRot(monitor, Vector(0, 180, 0))
    assert(AgentHasProperty(monitor, "monitor - Render Camera"), "the monitor's mesh has no render-texture keys")
    AgentSetProperty(monitor, "monitor - Render Camera", "monitor_cam")
    AgentSetProperty(monitor, "monitor - Render Clear Color", Color(0.32, 0.45, 0.62, 1))
    HoldFrames(3)
    Say("render texture shown")
    HoldFrames(8)
    AgentDestroy(monitor)
    AgentDestroy(monitorCam)
    restore()
    WaitForNextFrame()
end

-- "pre-shader" stage: harbour_buoy (demo_buoy.prop) floats on the quay's right; its material's
-- pre-shader blends "Buoy Top" (yellow) towards "Buoy Bottom" (blue) by "Buoy Mix", and the
-- mesh programs tint by the result: a green buoy at the material's mix of 0.5. The view holds
-- still around "Demo: pre-shader colour shown" (Playhost.DrawsTheDemo captures one).
function ShowThePreShader()
    local restore = MaterialsFrameTheQuay()
    local buoy = AgentCreate("harbour_buoy", "demo_buoy", Vector(1.0, 0, -2.8))
    assert(buoy ~= nil, "no buoy")
    HoldFrames(3)
    Say("pre-shader colour shown")
    HoldFrames(8)
    AgentDestroy(buoy)
    restore()
    WaitForNextFrame()
end

-- "effect preload" stage: the programs the monitor and the buoy are drawn with, and the
-- tower's, are replayed from harbour.k3fxpreloadpack (harbour.fxpreload.txt) before either
-- appears, as critical: the engine prints what it preloads, and the next frame is not drawn
-- before the effects recorded in the pack's first seconds exist. The harbour holds still
-- around "Demo: harbour effects preloaded" (Playhost.DrawsTheDemo captures one).
function PreloadTheHarbourEffects()
    local restore = MaterialsFrameTheQuay()
    RenderEffectPreloadPackage("<>/harbour.k3fxpreloadpack", 0, "critical", true)
    HoldFrames(3)
    Say("harbour effects preloaded")
    HoldFrames(8)
    restore()
    WaitForNextFrame()
end

-- "light probes" stage: the harbour's baked light probes (harbour.probe, from harbour.probe.txt:
-- a box around the tower, warm on its east side, cold on its west) light two grey blocks
-- (demo_probe_marker.prop) while the scene's light environment is on: each samples the probes'
-- cell around it, here the hull cell beyond the box's side it stands out from, and adds their
-- light to its own, so the block east of the tower turns warm and the one west of it cold. The
-- view holds still around "Demo: light probes sampled" (Playhost.DrawsTheDemo captures one);
-- then the light environment goes off again.
function SampleTheLightProbes()
    local scene = AgentFind("harbour")
    assert(scene ~= nil, "no harbour scene agent")
    local restore = MaterialsFrameTheQuay()
    local east = AgentCreate("probe_block_east", "demo_probe_marker", Vector(1.05, 0, -3.2))
    local west = AgentCreate("probe_block_west", "demo_probe_marker", Vector(-1.05, 0, -3.2))
    assert(east ~= nil and west ~= nil, "no probe blocks")
    AgentSetProperty(scene, "LightEnv Enabled", true)
    assert(AgentGetProperty(scene, "LightEnv Enabled") == true, "the harbour's light environment is off")
    HoldFrames(3)
    Say("light probes sampled")
    HoldFrames(8)
    AgentSetProperty(scene, "LightEnv Enabled", false)
    AgentDestroy(east)
    AgentDestroy(west)
    restore()
    WaitForNextFrame()
end
