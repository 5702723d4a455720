-- The demo's stages of agents and the world: agents made, found and destroyed, actors, renderable
-- keys, the world functions, agents moved, picking and resource sets. Demo.lua runs this file for
-- its global stage functions and lists them among its stages.

local Say, WaitUntil = DemoKit.Say, DemoKit.WaitUntil

function PlayWithAgents()
    local crab = AgentCreate("crab", "demo_crab")
    assert(crab ~= nil, "no crab created")
    assert(AgentFind("crab") == crab, "AgentFind gave another agent")
    assert(AgentExistsInScene("crab", "harbour"), "the crab is not in the harbour")
    assert(crab.Legs == 8, "legs " .. tostring(crab.Legs))
    local moods = {}
    PropertyAddKeyCallback(AgentGetProperties(crab), "Mood", function(key, value) moods[#moods + 1] = value end)
    crab.Mood = "happy"
    WaitForNextFrame()
    AgentSetProperty(crab, "Mood", "sleepy")
    WaitForNextFrame()
    assert(table.concat(moods, " ") == "happy sleepy", "mood callbacks: " .. table.concat(moods, " "))
    Say("agent crab created and found, legs " .. crab.Legs .. ", mood callbacks " .. table.concat(moods, " "))

    local gull = AgentCreate("gull", "demo_crab")
    local gone = nil
    AgentAddOnDestroyCallback(gull, function(agent) gone = AgentGetName(agent) end)
    AgentDestroy(gull)
    WaitUntil("the gull's destroy callback", function() return gone ~= nil end)
    assert(not AgentExists("gull"), "the gull is still there")
    Say("agent gull destroyed, callback for " .. gone)
end

-- Acting: the agent map (demo.amap, named by the "Agent Map" preference) says the crab plays
-- the dialog actor CRAB; actor names map to agents whatever their letter case.
function MapActors()
    PropertyCreate(GetPreferences(), "Agent Map", "String", "demo.amap")
    for _, actor in ipairs({ "crab", "CRAB", "Crab" }) do
        assert(ActorToAgent(actor) == "crab", "actor " .. actor .. " maps to " .. tostring(ActorToAgent(actor)))
    end
    assert(AgentToActor("Crab") == "CRAB", "the crab plays " .. tostring(AgentToActor("Crab")))
    local models = AgentToModels("crab")
    assert(#models == 1 and models[1] == "crab.d3dmesh", "the crab's models")
    Say("actor crab plays agent " .. ActorToAgent("crab") .. " (actor " .. AgentToActor("crab") .. ", model " ..
        models[1] .. ")")
end

-- The lighthouse and the crab inherit the renderable module's set: each reads its own mesh
-- scale back, and the module's defaults show through ("renderables" stage).
function ReadRenderables()
    local lighthouse = AgentFind("lighthouse")
    local crab = AgentFind("crab")
    assert(lighthouse ~= nil and crab ~= nil, "no lighthouse or crab")
    assert(AgentGetProperty(lighthouse, "Render Global Scale") == 2, "lighthouse scale")
    assert(AgentGetProperty(crab, "Render Global Scale") == 0.5, "crab scale")
    assert(AgentGetProperty(crab, "Render Constant Alpha") == -1, "constant alpha from module_renderable.prop")
    Say("renderables lighthouse crab")
end

-- The harbour camera through the camera functions, vector and quaternion arithmetic, and the
-- crab's list of shells (a container key of its class set) read and extended.
local gCameraChanges = {}
function DemoOnCameraChange(name) gCameraChanges[#gCameraChanges + 1] = name end

function UseWorldFunctions()
    CameraPop("harbour_cam")  -- active since the scene opened: taken off to be activated again
    SceneAddOnCameraChangeCallback("harbour", "DemoOnCameraChange")
    CameraActivate("harbour_cam")
    CameraPush("harbour_cam")  -- already the active camera: no change
    assert(AgentGetName(SceneGetCamera("harbour")) == "harbour_cam", "the harbour camera is not active")
    CameraSetFOV("harbour_cam", 50)
    Say("camera " .. AgentGetName(SceneGetCamera("harbour")) .. " active, field of view " ..
        string.format("%g", CameraGetFOV("harbour_cam")) .. ", " .. #gCameraChanges .. " camera changes heard")

    local v = VectorNormalize(Vector(3, 0, 4), 10)
    local q = Quaternion(Vector(1, 0, 0))
    local forward = QuaternionGetForward(q)
    Say(string.format("vector (%g, %g, %g), quaternion (%.4f, %.4f, %.4f, %.4f), yaw delta %.4f", v.x, v.y, v.z,
        q.x, q.y, q.z, q.w, VectorGetYawDelta(Vector(0, 0, 1), forward)))

    local shells = AgentFind("crab").Shells
    assert(ContainerGetNumElements(shells) == 3, "the crab's shells")
    ContainerInsertElement(shells, "periwinkle")
    local names = {}
    for i = 0, ContainerGetNumElements(shells) - 1 do names[#names + 1] = ContainerGetElement(shells, i) end
    Say("the crab's shells: " .. table.concat(names, " ") .. "; table.find gives " ..
        table.find(names, "whelk") .. ", table.getn " .. table.getn(names))
end

-- Moves, turns and attaches agents, then watches a key of the crab's properties with a callback.
function MoveAgentsAndKeys()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    AgentSetPos(crab, Vector(1, 0, 2))
    AgentSetRot(crab, Vector(0, 90, 0))
    local at, forward = AgentGetWorldPos(crab), AgentGetForwardVec(crab)
    assert(math.abs(forward.x - 1) < 1e-4 and math.abs(forward.z) < 1e-4, "the crab faces the wrong way")
    local pebble = AgentCreate("pebble", "demo_crab")
    assert(pebble ~= nil, "no pebble created")
    AgentAttach(pebble, crab)
    assert(AgentGetParent(pebble) == crab and AgentIsAncestor(pebble, crab), "the pebble is not on the crab")
    AgentSetPos(pebble, Vector(0, 0, 1))  -- one step ahead of the crab, in the crab's frame
    local ahead = AgentGetWorldPos(pebble)
    assert(math.abs(ahead.x - 2) < 1e-4 and math.abs(ahead.z - 2) < 1e-4, "the pebble is not ahead of the crab")
    local function r(x) x = math.floor(x * 1000 + 0.5) / 1000 if x == 0 then x = 0 end return x end
    Say(string.format("crab moved to (%g, %g, %g), facing (%g, %g, %g); pebble attached %g ahead", r(at.x), r(at.y),
        r(at.z), r(forward.x), r(forward.y), r(forward.z), r(AgentDistanceToAgent(crab, pebble))))
    AgentDestroy(pebble)

    local props = AgentGetProperties(crab)
    PropertyCreate(props, "Tide", "int", 1)
    local heard = {}
    local function OnTide(key, value) heard[#heard + 1] = value end
    PropertyAddKeyCallback(props, "Tide", OnTide)
    PropertySet(props, "Tide", 3)
    WaitForNextFrame()
    assert(#heard == 1 and heard[1] == 3, "the Tide callback heard " .. table.concat(heard, " "))
    PropertyRemoveKeyCallback(props, "Tide", OnTide)
    PropertySet(props, "Tide", 4)
    WaitForNextFrame()
    assert(#heard == 1, "a removed callback was called")
    assert(PropertyGetKeyType(props, "Tide") == StringToSymbol("int32"), "Tide is no int32 key")
    Say("key Tide created as int32, callback heard " .. heard[1] ..
        ", the callback removed")
    PropertyRemove(props, "Tide")
end

-- Two selectable crates straight ahead of the harbour camera, 4 and 8 metres away: the nearer
-- one is picked at the centre of the view, both lie under it nearest first, the farther one
-- is on screen but hidden behind the nearer one, and once the nearer one is no longer
-- selectable the pick at the centre finds the farther one.
function PickCrates()
    local cam = AgentFind("harbour_cam")
    assert(cam ~= nil, "no harbour_cam")
    local eye, ahead = AgentGetWorldPos(cam), AgentGetForwardVec(cam, true)
    local near = AgentCreate("crate_near", "module_selectable", eye + ahead * 4)
    local far = AgentCreate("crate_far", "module_selectable", eye + ahead * 8)
    assert(near ~= nil and far ~= nil, "no crates created")
    local centre = Vector(0.5, 0.5, 0)
    local picked = AgentAtLogicalScreenPos(centre)
    assert(picked == near, "picked " .. tostring(picked and AgentGetName(picked)))
    local names = {}
    for _, agent in ipairs(AgentsAtLogicalScreenPos(centre) or {}) do names[#names + 1] = AgentGetName(agent) end
    assert(table.concat(names, " ") == "crate_near crate_far", "under the centre: " .. table.concat(names, " "))
    assert(AgentIsOnScreen(far) and AgentSelectionIsOccluded(far), "crate_far is not hidden behind crate_near")
    local corner = AgentGetCorner(near, 1)
    AgentSetSelectable(near, false)
    WaitForNextFrame()
    picked = AgentAtLogicalScreenPos(centre)
    assert(picked == far, "after unselecting, picked " .. tostring(picked and AgentGetName(picked)))
    Say(string.format("picking: crate_near at the centre, both crates under it nearest first; crate_far on " ..
        "screen behind it; corner 1 (%g, %g, %g); crate_near unselectable, crate_far picked", corner.x, corner.y,
        corner.z))
    AgentDestroy(near)
    AgentDestroy(far)
end

-- Loads a resource while this thread waits, lists names through the root location, saves a
-- bundle of the demo's own with an entry added by name, and reads a member of a resource
-- object by its name.
local kExtraBundle = "demo_extra"
function UseResources()
    Unload("demo_crab.prop")
    LoadAsyncAndWait("demo_crab.prop", 5)
    assert(ResourceIsLoaded("demo_crab.prop"), "demo_crab.prop did not load while the thread waited")
    Say("demo_crab.prop loaded while the thread waited")
    local dialogs = ResourceLocationGetNames("<>", "DEMO_*.DLOG")
    Say("dialogs in <>: " .. table.concat(dialogs, " "))
    assert(SaveGame(kExtraBundle) == kExtraBundle .. ".bundle", "the bundle " .. kExtraBundle .. " was not saved")
    WaitUntil("the bundle save", function() return not IsSaving() end)
    local note = BundleCreateResource(kExtraBundle, "demo_note.prop")
    assert(note ~= nil, "no entry created in " .. kExtraBundle)
    assert(BundleCreateResource(kExtraBundle, "demo_note.prop") == note, "a second entry of one name")
    assert(BundleGetResource(kExtraBundle, "demo_note.prop") == note, "the entry is not found")
    Say("bundle " .. kExtraBundle .. ".bundle holds demo_note.prop")
    local version = MetaDescribedObjectGetMember(Load("demo_crab.prop"), "mPropVersion")
    assert(type(version) == "number", "mPropVersion: " .. tostring(version))
    assert(MetaDescribedObjectGetMember(Load("demo_crab.prop"), "mpropversion") == nil, "a member found in another case")
    Say("demo_crab.prop member mPropVersion read by name")
end
