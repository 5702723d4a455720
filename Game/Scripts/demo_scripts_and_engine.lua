-- The demo's stages of script threads and the engine: threads that wait and sleep, the time
-- scale, the input mapper, random draws, symbols, held keys, and a script that does not
-- compile. Demo.lua runs this file for its global stage functions and lists them among its
-- stages.

local Say, WaitUntil = DemoKit.Say, DemoKit.WaitUntil

function RunThreads()
    local frames, slept = 0, false
    ThreadStart(function()
        for _ = 1, 5 do
            WaitForNextFrame()
            frames = frames + 1
        end
    end)
    ThreadStart(function()
        Sleep(0.25)
        slept = true
    end)
    WaitUntil("the script threads", function() return frames == 5 and slept end)
    Say("threads done: one waited 5 frames, one slept 0.25 s")
end

-- The key mapped by "demo_keys.imap" lands here, called by the input mapper with its event.
function DemoOnKeyA(event)
    gDemoKeyCode = event.code
end

function EngineStateAndInput()
    SetTimeScale(25)
    assert(GetTimeScale() == 10, "time scale " .. GetTimeScale())
    SetTimeScale(1)
    local frame = GetFrameNumber()
    WaitForNextFrame()
    assert(GetFrameNumber() > frame, "the frame clock stands still")
    Say("time scale 25 is clamped to " .. 10 .. ", back to " .. GetTimeScale() .. "; the frame clock runs")

    InputMapperActivate("demo_keys")
    WaitForNextFrame()  -- an activated mapper joins at the next input update
    InputMapperQueueEvent(65, 0)
    WaitUntil("the mapped key", function() return gDemoKeyCode ~= nil end)
    InputMapperDeactivate("demo_keys")
    Say("key " .. InputGetInputCodeName(gDemoKeyCode) .. " reached DemoOnKeyA through demo_keys.imap")

    RandomSeed(5)
    local draws = {}
    for i = 1, 6 do
        draws[i] = RandomInt(1, 6)
    end
    RandomSeed(5)
    for i = 1, 6 do
        assert(RandomInt(6, 1) == draws[i], "RandomSeed 5 did not repeat its draws")
    end
    Say("RandomSeed 5 draws " .. table.concat(draws, " "))

    local one = Base64ToSymbol("AAAAAAAAAAE=")
    assert(SymbolToCRC(CRCToSymbol(SymbolToCRC(one))) == "1", "symbol round trip")
    Say("symbol AAAAAAAAAAE= has CRC " .. SymbolToCRC(one) .. "; hex ff is " .. Hex64ToDec("0xff"))

    WaitForCallbacks()
    Say("a property-callback pass resumed WaitForCallbacks")
end

-- "held keys" stage: InputPCIsVKeyPressed asks whether a key is held by its desktop virtual-key
-- code, which becomes the engine's input code and, for the platform's query, a virtual key
-- again. Nobody holds a key while the demo plays itself: 'A', the left mouse button, Escape and
-- the left Windows key (an input code that has no way back) read up, and so does 255, which is
-- no key at all.
function AskForHeldKeys()
    local held = {}
    for _, key in ipairs({ 65, 1, 27, 91, 255 }) do
        if InputPCIsVKeyPressed(key) then
            held[#held + 1] = tostring(key)
        end
    end
    assert(#held == 0, "keys held while the demo plays itself: " .. table.concat(held, " "))
    Say("held keys: A, the left mouse button, Escape, the Windows key and 255 (no key) read up")
end

-- "torn page" stage: a script that does not compile (demo_torn_page.lua, broken at its third
-- line) reaches the game as a caught error: loadfile answers nil and a rich error that names
-- the file and the line, and dofile raises the same kind of value.
function ReadTheTornPage()
    local chunk, err = loadfile("demo_torn_page.lua")
    assert(chunk == nil, "the torn page compiled")
    assert(type(err) == "table", "loadfile's error is a " .. type(err) .. ": " .. tostring(err))
    assert(err.file == "@demo_torn_page.lua" and err.line == 3,
        "the error names " .. tostring(err.file) .. " line " .. tostring(err.line))
    local text = tostring(err)
    assert(text == "@demo_torn_page.lua:3: " .. err.message, "the error reads " .. text)
    local ok, raised = pcall(dofile, "demo_torn_page.lua")
    assert(not ok and type(raised) == "table" and raised.line == 3, "dofile raised " .. tostring(raised))
    Say("torn page: " .. text)
end
