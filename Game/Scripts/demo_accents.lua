-- The demo's stage of marked-up text in letters beyond ASCII. Demo.lua runs this file for its
-- global stage function and lists it among its stages.

local Say, HoldFrames = DemoKit.Say, DemoKit.HoldFrames

-- The sign's line in demo_accents.dlog (project 1, database 11, line 1).
local kAccentedLine = 1 * 2097152 + 11 * 4096 + 1

-- Letters, not bytes: a UTF-8 text's continuation bytes (0x80-0xBF) start no letter.
local function CountLetters(text)
    local _, count = string.gsub(text, "[^\128-\191]", "")
    return count
end

-- "accented text" stage: harbour_sign shows the French caption of demo_accents.dlog, whose
-- markup colours "café" amber and slants "du phare", with accented letters inside and outside
-- the styled runs, in the distance-field font (DejaVu Sans has the Latin-1 letters). The view
-- holds still around "Demo: accented text shown" (Playhost.DrawsTheDemo captures it); then
-- the sign takes demo_intro's greeting again, hidden, and the camera is put back.
function ShowAccentedText()
    local putBack = DemoKit.ShowOnTheSign("demo_accents.dlog")
    HoldFrames(3)
    local text = string.gsub(LangGetTextFromID(kAccentedLine), "%^[^%^]*%^", "")  -- without its style markup
    assert(text ~= nil and text ~= "", "no text for line " .. kAccentedLine)
    local letters = CountLetters(text)
    assert(letters < string.len(text), "the caption has no letter beyond ASCII: " .. text)
    Say("accented text shown")
    Say("accented text: \"" .. text .. "\" drawn marked up, " .. letters .. " letters in " .. string.len(text) .. " bytes")
    HoldFrames(8)
    putBack()
    WaitForNextFrame()
end
