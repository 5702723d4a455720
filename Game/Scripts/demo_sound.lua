-- The demo's sound stages: a tone and events on the buses, the harbour's ambience, a bell in
-- 3D, music carried from one scene into the next, the preload of event folders and a voiced
-- line. Demo.lua runs this file for its global stage functions and lists them among its stages.

local Say, WaitUntil = DemoKit.Say, DemoKit.WaitUntil

-- Stops a sound and waits until the audio thread has let its channel go (its position then
-- reads 0). On a busy machine a stop can reach the audio thread after a later play: the demo
-- test needs silence between the two in the render, so the next sound waits for this.
local function StopAndWaitUntilSilent(sound, what)
    SoundStopWithCoda(sound)
    WaitUntil(what .. " to stop", function() return SoundGetRawTime(sound) == 0 end)
end

-- Plays a tone as sound data for a second and a half, halving the sfx bus's volume through the
-- "audio_buses" agent's key half a second in, then an event of the stage's bank for half a
-- second, with silence around them; the demo test checks the loopback render for both and the
-- tone's drop of 6 dB. Late frames move the drop about in the render: the second after it
-- leaves the test a long enough stretch at the lower level, and the tone's file lasts eight
-- seconds, so that the stop ends it however late. Without an output the sound system is off
-- and the stage says so.
function PlaySounds()
    local mix = AgentCreate("audio_buses", "demo_audio_buses")
    SoundSystemCreateBuses(mix)
    Sleep(0.3)
    local tone = SoundPlay("demo_tone")
    if tone == nil then
        AgentDestroy(mix)
        Say("sound: off (no output device)")  -- a machine without sound plays on silently
        return
    end
    Sleep(0.5)
    AgentSetProperty(mix, "Audio Bus: sfx Volume", 0.5)
    Sleep(1.0)
    StopAndWaitUntilSilent(tone, "the tone")
    AgentSetProperty(mix, "Audio Bus: sfx Volume", 1.0)
    WaitForNextFrame()
    AgentDestroy(mix)
    SoundLoadEventBank("demo_sound.bank")
    Sleep(0.3)
    local hum = nil
    WaitUntil("the event bank", function()
        hum = SoundPlayEventByName("/Demo/Hum")
        return hum ~= nil
    end, { "demo_sound.bank" })
    Sleep(0.5)
    StopAndWaitUntilSilent(hum, "the event")
    Sleep(0.3)
    Say("sound: a tone and an event played and stopped")
    -- The same event by its GUID, the key sound-event names store.
    local byGuid = SoundPlayEventByGuid("{6a1f0c20-3b7e-4c55-9d10-000000000030}")
    assert(byGuid ~= nil, "the hum did not play by its GUID")
    Sleep(0.5)
    StopAndWaitUntilSilent(byGuid, "the event played by its GUID")
    Sleep(0.3)
    Say("sound: the event played again by its GUID")
end

-- The harbour's ambience (harbour_surf, a looping surf tone on the ambient bus) plays, goes
-- silent while the harbour's time stands still and returns when it runs again, then stops;
-- the demo test hears the two stretches in the loopback render, with silence between.
function PlayHarbourAmbience()
    local surf, harbour = AgentFind("harbour_surf"), AgentFind("harbour")
    assert(surf ~= nil and harbour ~= nil, "no harbour ambience agent")
    AgentSetProperty(surf, "Sound Ambience - Play", true)
    Sleep(0.6)
    AgentSetProperty(harbour, "Scene Time Scale", 0)
    Sleep(0.4)
    AgentSetProperty(harbour, "Scene Time Scale", 1)
    Sleep(0.6)
    AgentSetProperty(surf, "Sound Ambience - Play", false)
    Sleep(0.3)
    Say("ambience: the harbour's surf paused with its scene and resumed")
end

-- The lighthouse's bell rings in 3D: the listening camera is put at the origin looking along
-- +z (so its right is -x) with the lighthouse 6 to its right, and the demo test hears the bell
-- louder in the right channel of the loopback render. Camera and lighthouse go back where they
-- were.
function RingTheLighthouseBell()
    local lighthouse, cam = AgentFind("lighthouse"), AgentFind("harbour_cam")
    assert(lighthouse ~= nil and cam ~= nil, "no lighthouse or harbour camera")
    local lighthouseAt, camAt, camRot = AgentGetPos(lighthouse), AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 0, 0))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(lighthouse, Vector(-6, 0, 0))
    WaitForNextFrame()
    AgentSetProperty(lighthouse, "Sound3d: Play", true)
    Sleep(0.8)
    AgentSetProperty(lighthouse, "Sound3d: Play", false)
    AgentSetPos(lighthouse, lighthouseAt)
    AgentSetPos(cam, camAt)
    AgentSetRot(cam, camRot)
    Sleep(0.2)
    Say("3d sound: the lighthouse's bell rang on the camera's right")
end

-- The harbour's music plays; the pier, opened from the harbour, asks for the same music, so it
-- plays on without a gap (the demo test finds one unbroken stretch) until the pier stops it.
-- Meanwhile a subtitle sequence begun in the harbour ends with it (demo_languages_and_dialogs.lua).
function CarryTheMusicToThePier()
    if not AgentExists("harbour_music") then
        -- After the load the game starts again without a scene.
        gSceneOpened = nil
        SceneOpen("harbour")
        WaitUntil("the harbour scene", function() return gSceneOpened ~= nil end)
    end
    local music = AgentFind("harbour_music")
    assert(music ~= nil, "no harbour music agent")
    AgentSetProperty(music, "Sound Music - Play", true)
    BeginASequenceInTheHarbour()
    Sleep(0.6)
    gSceneOpened = nil
    SceneOpen("pier")
    WaitUntil("the pier scene", function() return gSceneOpened ~= nil end)
    assert(gSceneOpened == "pier", "opened " .. tostring(gSceneOpened))
    local line = BeginASequenceOnThePier()
    Sleep(0.6)
    local pierMusic = AgentFind("pier_music")
    assert(pierMusic ~= nil, "no pier music agent")
    AgentSetProperty(pierMusic, "Sound Music - Play", false)
    Sleep(0.3)
    Say("music: the harbour's theme played on into the pier")
    CheckTheSequenceOnThePier(line)
end

-- "sound preload" stage: an agent of the harbour whose class set (demo_sound_preload.prop)
-- inherits the sound event preload module becomes the harbour's preload agent and names the
-- event folders to preload, the game's and the scene's; its creation and its destruction each
-- send the sound system the lists anew.
function NameTheHarbourPreloads()
    local agent = AgentCreate("harbour_preload", "demo_sound_preload")
    assert(agent ~= nil, "no harbour_preload")
    WaitForNextFrame()
    WaitForNextFrame()
    local scene = AgentGetProperty(agent, "Sound Event Preload - Scene Folders")
    assert(scene ~= nil, "the preload agent names no scene folders")
    AgentDestroy(agent)
    WaitUntil("the preload agent's destruction", function() return not AgentExists("harbour_preload") end)
    Say("sound preload: harbour_preload named the event folders event:/Demo and event:/Harbour, then was destroyed")
end

local gVoicePhonemeKeys = 0
function DemoOnVoicePhonemeKey(key, value)
    gVoicePhonemeKeys = gVoicePhonemeKeys + 1
end

-- "voiced line" stage: the crab speaks the one line of demo_voice.dlog, whose voice is Speex
-- voice data (demo_voice.vox, decoded by the sound system's file bridge) and whose lip-sync
-- animation sets the crab's "Phoneme" keys; the demo test hears its 600 Hz tone for the 1.2 s
-- of the line's chore. The crab has no phoneme table, so its first lip-sync generation shows
-- the keys, which a key callback counts.
function SpeakTheVoicedLine()
    local crab = AgentFind("crab")
    assert(crab ~= nil, "no crab")
    local prefs = GetPreferences()
    if PropertyExists(prefs, "Enable LipSync 2.0") then
        PropertySet(prefs, "Enable LipSync 2.0", false)
    else
        PropertyCreate(prefs, "Enable LipSync 2.0", "bool", false)
    end
    local crabProps = AgentGetProperties(crab)
    gVoicePhonemeKeys = 0
    PropertyAddKeyCallback(crabProps, "Phoneme", DemoOnVoicePhonemeKey)
    Sleep(0.3)
    DlgRunAndWait("demo_voice", "voice_begin")
    PropertyRemoveKeyCallback(crabProps, "Phoneme", DemoOnVoicePhonemeKey)
    PropertySet(prefs, "Enable LipSync 2.0", true)
    Sleep(0.3)
    assert(gVoicePhonemeKeys >= 4, "phoneme keys while the voiced line played: " .. gVoicePhonemeKeys)
    Say("voiced line: the crab spoke demo_voice.vox (Speex) with its lip sync moving its mouth")
end
