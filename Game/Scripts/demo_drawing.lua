-- The demo's drawing stages: the harbour drawn and shadowed at the technique levels, particles,
-- the cursor, post effects, a viewport inset, the quay's lamps, renderer scripts and the crab
-- drawn at level 0. Demo.lua runs this file for its global stage functions and lists them among
-- its stages.

local Say, WaitUntil, HoldFrames = DemoKit.Say, DemoKit.WaitUntil, DemoKit.HoldFrames
local ViewTheCrabFromAbove, HoldAround = DemoKit.ViewTheCrabFromAbove, DemoKit.HoldAround
local PutUpTheHarbourLamps = DemoKit.PutUpTheHarbourLamps

-- The harbour drawn ("harbour drawn" stage): harbour_cam looks at the lighthouse on its quay
-- from the sea, the crab before the tower facing the camera with its left claw raised
-- (crab_pinch.chore held at 1 s). The view holds still for frames before and after the line
-- "Demo: harbour drawn", which the frame capture after a console line waits for
-- (Playhost.DrawsTheDemo); then the camera and the crab go back where they were.
function DrawTheHarbour()
    -- The harbour's meshes and their texture are there before the view is held still.
    local resources = { "lighthouse.d3dmesh", "quay.d3dmesh", "crab.d3dmesh", "lighthouse_checker.d3dtx" }
    WaitUntil("the harbour's meshes", function()
        for _, name in ipairs(resources) do
            if not ResourceIsLoaded(name) then
                return false
            end
        end
        return true
    end)
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    assert(cam ~= nil and crab ~= nil, "no harbour_cam or crab")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    AgentSetPos(cam, Vector(0, 0.6, -5.5))  -- low enough to see the crab on the ground before it
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    local pinch = ChorePlay("crab_pinch")
    assert(pinch ~= nil, "ChorePlay answered no controller")
    ControllerPause(pinch)
    ControllerSetTime(pinch, 1)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    assert(AgentGetWorldPos(crab, "claw_l").y - AgentGetWorldPos(crab).y > 0.3, "the claw is not raised")
    Say("harbour drawn")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    -- The claw back at rest before the chore goes, as the "skeleton" stage expects to find it
    -- (the pose follows the chore's time once the skeleton is next evaluated).
    ControllerSetTime(pinch, 0)
    WaitUntil("the claw back at rest", function()
        return AgentGetWorldPos(crab, "claw_l").y - AgentGetWorldPos(crab).y < 0.25
    end)
    ControllerKill(pinch)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- The harbour's shadows ("harbour shadows" stage): harbour_cam looks at the lighthouse as in
-- the "harbour drawn" stage, and harbour_sun (a "Directional shadows" light, harbour.scene) is
-- turned on, tilted down over the quay from behind the camera's left. Each shadow caster (the
-- lighthouse and the crab: their materials cast) gets a shadow map of its own in the frame's
-- atlas, and the sun darkens the quay behind them; the engine's console says how many shadow
-- entries it scheduled. The view holds still for frames before and after the line "Demo: harbour
-- shadows scheduled" (a frame capture can wait for it); then the sun goes off again.
function ShadowTheHarbour()
    local sun, cam, crab = AgentFind("harbour_sun"), AgentFind("harbour_cam"), AgentFind("crab")
    assert(sun ~= nil and cam ~= nil and crab ~= nil, "no harbour_sun, harbour_cam or crab")
    assert(AgentGetProperty(sun, "Light Turned On") == false, "the sun is on before its stage")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    AgentSetRot(sun, Vector(50, 30, 0))
    AgentSetProperty(sun, "Light Turned On", true)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    Say("harbour shadows scheduled")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    AgentSetProperty(sun, "Light Turned On", false)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- The particles drawn ("particles drawn" stage): twelve still particles of "particle_glow.prop"
-- with the title's sprite sheet (its amber cell) hang before harbour_cam and the lighthouse,
-- their places fixed by the turbulence seed; their bucket draws in the view's blended pass,
-- over the tower behind them; twelve grey smoke puffs ("demo_smoke.sprite", soft depth test)
-- sit lower, at the tower's foot, and fade where they meet it. The view holds still for
-- frames before and after the line "Demo: particles drawn" (a frame capture can wait for it),
-- and the particles stay while seen (a bucket seen without its sprite would drop them).
function DrawParticles()
    PropertyCreate("prefs.prop", "Particle Turbulence Seed", "int", 7)
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    local glow = AgentCreate("glow", "particle_glow", Vector(0.1, 1.2, -3.5))
    assert(glow ~= nil, "no emitter agent created")
    AgentSetProperty(glow, "Emitter - Properties", "demo_smoke.particle")
    AgentSetProperty(glow, "Emitter - Sprite", "demo_title_cells.sprite")
    -- Smoke puffs on the quay at the tower's foot: where they meet the ground and the tower
    -- they fade out rather than end in a hard edge (the soft depth test).
    local puffs = AgentCreate("puffs", "particle_glow", Vector(-0.5, 0.7, -3.0))
    assert(puffs ~= nil, "no smoke emitter agent created")
    AgentSetProperty(puffs, "Emitter - Properties", "demo_smoke.particle")
    AgentSetProperty(puffs, "Emitter - Sprite", "demo_smoke.sprite")
    AgentSetProperty(puffs, "Emitter - Soft Depth Test", true)
    WaitUntil("the particles", function()
        return ParticleEmitterGetCount(glow) > 0 and ParticleEmitterGetCount(puffs) > 0
    end)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    local alive = ParticleEmitterGetCount(glow)
    assert(alive == 12, "alive " .. tostring(alive))
    Say("particles drawn")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    assert(ParticleEmitterGetCount(glow) == 12, "the drawn particles did not stay")
    assert(ParticleEmitterGetCount(puffs) == 12, "the smoke puffs did not stay")
    AgentDestroy(puffs)
    AgentDestroy(glow)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- The cursor over the crab ("cursor" stage): cursor 0 takes "demo_cursor.prop" (a light arrow),
-- moves onto the crab before harbour_cam, and turns amber there, the crab's rollover cursor set
-- ("Rollover Cursor Props" of demo_crab.prop). The view holds still for frames before and after
-- the line "Demo: cursor over the crab" (a frame capture can wait for it); then the cursor is
-- hidden again, so that the later stages' frames are drawn as before.
function ShowTheCursor()
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    assert(cam ~= nil and crab ~= nil, "no harbour_cam or crab")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    CursorSet("demo_cursor.prop")
    CursorHide(false)
    WaitForNextFrame()
    local over = AgentGetSelectionScreenPos(crab)
    CursorSetPos(over)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    local at = CursorGetPos()
    assert(math.abs(at.x - over.x) < 0.01 and math.abs(at.y - over.y) < 0.01,
        string.format("the cursor is at (%.2f, %.2f), not over the crab", at.x, at.y))
    Say("cursor over the crab")
    Say("cursor rollover text: " .. tostring(RolloverGetText(crab)))
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    CursorHide(true)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- Post effects on the harbour ("post effects" stage): for a few frames the harbour gets its
-- full view ("After Effects Enabled", a key of the scene module's set), at three technique
-- levels; the renderer's console line "Render: full view of 'harbour' ..." names what each
-- level's full view drew. First level 3 (quality 3): harbour_key, given hard dynamic shadows
-- and turned low from the camera's left, writes the shadow factors of its cascades after the
-- G-buffer (the deferred shadow application), held around "Demo: full view with deferred
-- shadows". Then level 0 (quality 7), whose full view also reduces the linear depth for the
-- cascades. Last level 1 (quality 5, where "glow" is on): the scene is drawn into the HDR
-- image, the glow chain runs and the final composite tone maps it ("FX Tonemap Enabled" of
-- harbour.scene.txt) onto the back buffer, held around "Demo: post effects on"
-- (Playhost.DrawsTheDemo captures both lines' frames). Then the after effects, the key
-- light, the quality level and the camera go back.
function ShowPostEffects()
    local scene, cam, key = AgentFind("harbour"), AgentFind("harbour_cam"), AgentFind("harbour_key")
    assert(scene ~= nil and cam ~= nil and key ~= nil, "no harbour scene agent, camera or key light")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local keyRot, shadows = AgentGetRot(key), AgentGetProperty(key, "EnvLight - Shadow Type")
    local softness = AgentGetProperty(key, "EnvLight - Shadow Softness")
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetRot(key, Vector(35, -50, 0))
    AgentSetProperty(key, "EnvLight - Shadow Type", 2)
    AgentSetProperty(key, "EnvLight - Shadow Softness", 0.0)
    AgentSetProperty(scene, "After Effects Enabled", true)
    assert(AgentGetProperty(scene, "After Effects Enabled") == true, "the harbour's after effects are off")
    local function HoldAt(level, line)
        RenderSetCurQualityLevel(level)
        for _ = 1, 3 do
            WaitForNextFrame()
        end
        -- The renderer may raise a level to the next one with the same technique level.
        assert(RenderGetCurQualityLevel() >= level, "quality level " .. tostring(RenderGetCurQualityLevel()))
        Say(line)
        for _ = 1, 8 do
            WaitForNextFrame()
        end
    end
    HoldAt(3, "full view with deferred shadows")
    HoldAt(7, "full view at level 0")
    -- Soft again for the cascades of level 1: hard, they stripe the tower's shaded side.
    AgentSetProperty(key, "EnvLight - Shadow Softness", softness)
    HoldAt(5, "post effects on")
    AgentSetProperty(scene, "After Effects Enabled", false)
    AgentSetProperty(key, "EnvLight - Shadow Type", shadows)
    AgentSetProperty(key, "EnvLight - Shadow Softness", softness)
    AgentSetRot(key, keyRot)
    RenderSetCurQualityLevel(quality)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- A viewport inset ("viewport inset" stage): harbour_inset (demo_inset.prop, a viewport agent)
-- shows the harbour through inset_cam, a camera far out at sea that sees the whole tower, in the
-- screen's top right corner over harbour_cam's view of the quay. The view holds still around the
-- line "Demo: viewport inset shown" (Playhost.DrawsTheDemo captures one); then both agents go.
function ShowViewportInset()
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    local insetCam = AgentCreate("inset_cam", "demo_inset_cam", Vector(0, 14, -40))
    local inset = AgentCreate("harbour_inset", "demo_inset")
    assert(insetCam ~= nil and inset ~= nil, "no inset camera or viewport agent")
    AgentSetProperty(inset, "Viewport Camera", "inset_cam")
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    Say("viewport inset shown")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    AgentDestroy(inset)
    AgentDestroy(insetCam)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- The quay's lamps ("harbour lamps" stage): a warm point light (demo_lamp.prop) low behind the
-- crab and a cold spotlight (demo_spot.prop) low before it aiming at it, both environment
-- lights with dynamic shadows, light the harbour at technique level 2 (quality 4), whose meshes
-- take up to eight point and spot lights each; the lamps' shadow maps are drawn into the frame's
-- shadow cache, and the spotlight's shadow of the crab falls on the quay behind it (a mesh reads
-- one shadowed light at this level, its first). harbour_cam looks down on the quay from above
-- the crab, and the view holds still around the line "Demo: harbour lamps lit"
-- (Playhost.DrawsTheDemo captures one); then the lamps go and the quality level goes back.
function LightTheHarbourLamps()
    local putBack = ViewTheCrabFromAbove(4)
    local takeDown = PutUpTheHarbourLamps()
    HoldAround("harbour lamps lit")
    takeDown()
    putBack()
end

-- Scene shadows ("scene shadows" stage): harbour_dusk (demo_scene_sun.prop), a "Directional
-- scene shadows" light, low from behind the camera's left, casts one shadow of the tower and the
-- crab split along the view into three cascades, at technique level 2 (quality 4); the engine's
-- console says how many shadow entries it scheduled. The view holds still around the line
-- "Demo: scene shadows cast" (Playhost.DrawsTheDemo captures one); then the light goes.
function CastSceneShadows()
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    assert(cam ~= nil and crab ~= nil, "no harbour_cam or crab")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    local dusk = AgentCreate("harbour_dusk", "demo_scene_sun")
    assert(dusk ~= nil, "no scene shadows light")
    AgentSetRot(dusk, Vector(40, 40, 0))
    RenderSetCurQualityLevel(4)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    Say("scene shadows cast")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    AgentDestroy(dusk)
    RenderSetCurQualityLevel(quality)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- A lighting tile ("lamp tile" stage): harbour_tile (demo_tile.prop) is an environment tile, and
-- the quay's warm lamp is attached below it; the cold spotlight stays outside. Hiding the tile
-- switches its lamp off with it while the spotlight still shines, at technique level 2 (quality
-- 4); the view holds still around the line "Demo: lamp tile hidden" (Playhost.DrawsTheDemo
-- captures one); then the tile, the lamps and the quality level go back.
function HideTheLampTile()
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    local tile = AgentCreate("harbour_tile", "demo_tile")
    local lamp = AgentCreate("harbour_lamp", "demo_lamp", Vector(0.8, 0.5, -2.3))
    local spot = AgentCreate("harbour_spot", "demo_spot", Vector(-1.4, 4, -2.8))
    assert(tile ~= nil and lamp ~= nil and spot ~= nil, "no tile, lamp or spotlight")
    AgentSetRot(spot, Vector(90, 0, 0))
    AgentAttach(lamp, tile)
    RenderSetCurQualityLevel(4)
    WaitForNextFrame()
    AgentHide(tile, true)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    Say("lamp tile hidden")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    AgentDestroy(spot)
    AgentDestroy(lamp)
    AgentDestroy(tile)
    RenderSetCurQualityLevel(quality)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- Renderer scripts ("renderer scripts" stage): harbour_cam looks at the quay from the sea, as
-- for the captions. Cursor 0 is shown and moved from the window's lower left to its upper
-- right; the crab gets a rollover text of its own; the subtitle board writes and measures
-- "Ahoy there!" and, its rollover colour switched on (the board's "Rollover Text Color",
-- amber), holds still around the line "Demo: rollover text shown"; the lighthouse's checks are
-- then swapped for the title's blue picture around "Demo: texture swapped" (the frame captures
-- of Playhost.DrawsTheDemo wait for both lines). After that "glow" is switched off and on, the
-- quality level changed and put back, the lighthouse's checks hidden (its checked material
-- not drawn, around "Demo: lighthouse checks hidden") and shown again, and a light group
-- assigned to the lighthouse's materials; the rest is put back as it was. Moved onto the crab,
-- the cursor finds it with CursorGetAgent.
function RunRendererScripts()
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    local board, tower = AgentFind("harbour_subtitle"), AgentFind("lighthouse")
    assert(cam ~= nil and crab ~= nil and board ~= nil and tower ~= nil,
        "no harbour_cam, crab, harbour_subtitle or lighthouse")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))

    CursorSet("demo_cursor.prop")
    CursorHide(false)
    CursorSetPos(Vector(0.25, 0.75, 0))
    WaitForNextFrame()
    CursorSetPos(Vector(0.75, 0.25, 0))
    WaitForNextFrame()
    local at = CursorGetPos()
    assert(math.abs(at.x - 0.75) < 0.01 and math.abs(at.y - 0.25) < 0.01,
        string.format("the cursor is at (%.2f, %.2f), not at (0.75, 0.25)", at.x, at.y))
    Say(string.format("cursor moved to (%.2f, %.2f)", at.x, at.y))
    -- Moved onto the crab, placed before the camera as in the "cursor" stage, the cursor
    -- finds it (the window's pointer need not follow); the crab and the camera go back.
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    WaitForNextFrame()
    CursorSetPos(AgentGetSelectionScreenPos(crab))
    WaitForNextFrame()
    local found = CursorGetAgent()
    assert(found == crab, "the cursor over the crab finds " .. tostring(found and AgentGetName(found)))
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    Say("the cursor moved onto the crab finds the crab")
    CursorSetPos(Vector(0.75, 0.25, 0))
    WaitForNextFrame()

    local rollover = RolloverGetText(crab)
    AgentSetProperty(crab, "Rollover Text", "A harbour crab")
    Say("crab rollover text: " .. tostring(RolloverGetText(crab)))

    TextSetFont("harbour_subtitle", "default")
    TextSet("harbour_subtitle", "Ahoy there!")
    assert(TextGet("harbour_subtitle") == "Ahoy there!", "the board's text was not written")
    WaitForNextFrame()  -- the board lays the new text out when it is next drawn
    local width, lines = TextGetWidth("harbour_subtitle"), TextGetNumLines("harbour_subtitle")
    assert(width > 0 and lines == 1, "the board measures " .. tostring(width) .. " wide, " .. tostring(lines) .. " lines")
    Say("board text measured: one line")
    local color = AgentGetProperty(board, "Text Color")
    RolloverEnableTextColor(board, true)
    HoldFrames(3)
    Say("rollover text shown")
    HoldFrames(8)
    CursorHide(true)
    TextSet("harbour_subtitle", "")
    AgentSetProperty(board, "Text Color", color)
    AgentSetProperty(crab, "Rollover Text", rollover)

    ShaderSwapTexture(tower, "lighthouse_checker.d3dtx", "demo_title_background.d3dtx")
    HoldFrames(3)
    Say("texture swapped")
    HoldFrames(8)
    ShaderRestoreAllTextures(tower)

    local glow = RenderGetFeatureEnabled("glow")
    RenderSetFeatureEnabled("glow", not glow)
    assert(RenderGetFeatureEnabled("glow") == not glow, "glow did not switch")
    RenderSetFeatureEnabled("glow", glow)
    local quality = RenderGetCurQualityLevel()
    RenderSetCurQualityLevel(quality >= 5 and 4 or 5)  -- another technique level whatever the start
    assert(RenderGetCurQualityLevel() ~= quality, "the quality level did not change")
    RenderSetCurQualityLevel(quality)
    Say("glow and the quality level switched and put back")

    ShaderHideTexture(tower, "lighthouse_checker", true)
    assert(AgentGetProperty(tower, "lighthouse_checker - Visible") == false, "the texture was not hidden")
    HoldFrames(3)
    Say("lighthouse checks hidden")
    HoldFrames(8)
    ShaderHideTexture(tower, "lighthouse_checker", false)
    assert(AgentGetProperty(tower, "lighthouse_checker - Visible") == true, "the texture was not shown again")
    -- The lighthouse's own set keeps the group of its materials ("Render Lighting Groups").
    LightAddGroup(tower, "Quay")
    ShaderSetLightGroup(tower, "Quay", false)
    assert(AgentGetProperty(tower, "Render Lighting Groups") ~= nil, "no lighting group on the lighthouse")
    LightRemoveGroup(tower, "Quay")
    Say("lighthouse texture hidden and shown, light group assigned")
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- The crab at technique level 0 ("crab at level 0" stage): quality 7 selects the richest
-- level, where the crab's skeleton poses its vertices in a compute pass before the views (GPU
-- skinning) rather than in its draws. harbour_cam comes close to the crab, whose claw
-- crab_pinch.chore holds raised, and the view holds still around the line "Demo: crab drawn at
-- level 0" (Playhost.DrawsTheDemo captures one); then the chore, the quality level, the camera
-- and the crab go back as they were.
function DrawTheCrabAtLevelZero()
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    assert(cam ~= nil and crab ~= nil, "no harbour_cam or crab")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0.8, 0.45, -4.1))
    AgentSetRot(cam, Vector(15, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 150, 0))
    local pinch = ChorePlay("crab_pinch")
    assert(pinch ~= nil, "ChorePlay answered no controller")
    ControllerPause(pinch)
    ControllerSetTime(pinch, 1)
    RenderSetCurQualityLevel(7)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    assert(RenderGetCurQualityLevel() >= 7, "quality level " .. tostring(RenderGetCurQualityLevel()))
    assert(AgentGetWorldPos(crab, "claw_l").y - AgentGetWorldPos(crab).y > 0.3, "the claw is not raised")
    Say("crab drawn at level 0")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    RenderSetCurQualityLevel(quality)
    ControllerSetTime(pinch, 0)
    WaitUntil("the claw back at rest", function()
        return AgentGetWorldPos(crab, "claw_l").y - AgentGetWorldPos(crab).y < 0.25
    end)
    ControllerKill(pinch)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- The crab skinned on the CPU ("crab skinned on the CPU" stage): as at level 0 above (the same
-- camera, place and raised claw), the crab draws crab_cpu.d3dmesh, the same shapes marked for
-- CPU skinning, whose vertices jobs pose from the skeleton each frame into the mesh's own output
-- stream. The view holds still around "Demo: crab skinned on the CPU" (Playhost.DrawsTheDemo
-- captures it and compares it with the GPU-skinned capture's reference too); then the crab's
-- mesh and everything else go back as they were.
function DrawTheCrabSkinnedOnTheCPU()
    local cam, crab = AgentFind("harbour_cam"), AgentFind("crab")
    assert(cam ~= nil and crab ~= nil, "no harbour_cam or crab")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0.8, 0.45, -4.1))
    AgentSetRot(cam, Vector(15, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 150, 0))
    local gpuMesh = tostring(AgentGetProperty(crab, "D3D Mesh"))
    AgentSetProperty(crab, "D3D Mesh", "crab_cpu.d3dmesh")
    local pinch = ChorePlay("crab_pinch")
    assert(pinch ~= nil, "ChorePlay answered no controller")
    ControllerPause(pinch)
    ControllerSetTime(pinch, 1)
    RenderSetCurQualityLevel(7)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    assert(tostring(AgentGetProperty(crab, "D3D Mesh")) ~= gpuMesh, "the crab's mesh was not swapped")
    assert(AgentGetWorldPos(crab, "claw_l").y - AgentGetWorldPos(crab).y > 0.3, "the claw is not raised")
    Say("crab skinned on the CPU")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    RenderSetCurQualityLevel(quality)
    ControllerSetTime(pinch, 0)
    WaitUntil("the claw back at rest", function()
        return AgentGetWorldPos(crab, "claw_l").y - AgentGetWorldPos(crab).y < 0.25
    end)
    ControllerKill(pinch)
    AgentSetProperty(crab, "D3D Mesh", "crab.d3dmesh")
    assert(tostring(AgentGetProperty(crab, "D3D Mesh")) == gpuMesh, "the crab's mesh was not put back")
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end

-- The harbour key light's shadows at technique level 0 ("harbour key light shadows" stage):
-- quality 7 selects the richest level, and harbour_key (turned over the camera's shoulder when
-- the harbour opened) is given hard dynamic shadows ("EnvLight - Shadow Type" 2, "EnvLight -
-- Shadow Softness" 0). Its cascades are placed on the GPU and kept as exponential variance maps
-- in the shadow cache; the lighthouse and the crab darken the quay along the light. harbour_cam looks at the lighthouse as in the
-- "harbour drawn" stage, and the view holds still around the line "Demo: harbour key light
-- shadows" (Playhost.DrawsTheDemo captures one); then the shadows, the quality level, the
-- softness, the camera and the crab go back as they were.
function ShadowTheHarbourAtLevelZero()
    local key, cam, crab = AgentFind("harbour_key"), AgentFind("harbour_cam"), AgentFind("crab")
    assert(key ~= nil and cam ~= nil and crab ~= nil, "no harbour_key, harbour_cam or crab")
    local shadows, keyRot = AgentGetProperty(key, "EnvLight - Shadow Type"), AgentGetRot(key)
    local softness = AgentGetProperty(key, "EnvLight - Shadow Softness")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local crabPos, crabRot = AgentGetPos(crab), AgentGetRot(crab)
    local quality = RenderGetCurQualityLevel()
    AgentSetPos(cam, Vector(0, 0.6, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(crab, Vector(0.8, 0, -3.2))
    AgentSetRot(crab, Vector(0, 180, 0))
    -- Low from the camera's left, so the shadows fall to the right of their casters.
    AgentSetRot(key, Vector(35, -50, 0))
    AgentSetProperty(key, "EnvLight - Shadow Type", 2)
    assert(AgentGetProperty(key, "EnvLight - Shadow Type") == 2, "the key light casts no dynamic shadows")
    -- Hard shadows: blurred, the crab's few texels of shadow would average away with the lit
    -- quay around them (the quay draws into no shadow map), and only the lighthouse's would stay.
    AgentSetProperty(key, "EnvLight - Shadow Softness", 0.0)
    RenderSetCurQualityLevel(7)
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    assert(RenderGetCurQualityLevel() >= 7, "quality level " .. tostring(RenderGetCurQualityLevel()))
    Say("harbour key light shadows")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    RenderSetCurQualityLevel(quality)
    AgentSetProperty(key, "EnvLight - Shadow Type", shadows)
    AgentSetProperty(key, "EnvLight - Shadow Softness", softness)
    AgentSetRot(key, keyRot)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    AgentSetPos(crab, crabPos)
    AgentSetRot(crab, crabRot)
    WaitForNextFrame()
end
