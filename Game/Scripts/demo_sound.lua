-- The sound helper's stages (defined as globals; Demo.lua lists them).

local function Say(text)
    print("Demo: " .. text)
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
    PropertyClearKeyCallbacks(crabProps, "Phoneme")
    PropertySet(prefs, "Enable LipSync 2.0", true)
    Sleep(0.3)
    assert(gVoicePhonemeKeys >= 4, "phoneme keys while the voiced line played: " .. gVoicePhonemeKeys)
    Say("voiced line: the crab spoke demo_voice.vox (Speex) with its lip sync moving its mouth")
end
