-- The demo's stages of text on screen and a movie: marked-up text, captions and a half-typed
-- subtitle, and a movie played over the harbour. Demo.lua runs this file for its global stage
-- functions and lists them among its stages.

local Say, WaitUntil, HoldFrames = DemoKit.Say, DemoKit.WaitUntil, DemoKit.HoldFrames

-- Shows the "sign" node of `dialogFile` whole on harbour_sign, over the quay, with harbour_cam
-- looking at it; answers a function that hides the sign, gives it demo_intro's greeting again
-- and puts both back where they were. (The "accented text" stage shows its caption the same way.)
function DemoKit.ShowOnTheSign(dialogFile)
    local cam, sign = AgentFind("harbour_cam"), AgentFind("harbour_sign")
    assert(cam ~= nil and sign ~= nil, "no harbour_cam or harbour_sign")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    local signPos = AgentGetPos(sign)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(sign, Vector(0, 1.9, -1))
    AgentSetProperty(sign, "Text Dialog 2.0 File", dialogFile)
    AgentSetProperty(sign, "Text Dialog 2.0 Node Name", "sign")
    AgentSetProperty(sign, "Text Percent To Display", 1)
    TextSetFont("harbour_sign", "caption_field")
    AgentHide(sign, false)
    return function()
        AgentHide(sign, true)
        AgentSetProperty(sign, "Text Dialog 2.0 File", "demo_intro.dlog")
        AgentSetProperty(sign, "Text Dialog 2.0 Node Name", "greeting")
        AgentSetPos(sign, signPos)
        AgentSetPos(cam, camPos)
        AgentSetRot(cam, camRot)
    end
end

-- Marked-up text ("marked-up text" stage): harbour_sign shows the line of demo_sign.dlog, whose
-- markup colours a word amber, slants two and sets the amber cursor's picture between them,
-- whole, over the quay; the view holds still around the line "Demo: marked-up text shown"
-- (Playhost.DrawsTheDemo captures one); then the sign takes demo_intro's greeting again, hidden.
function ShowMarkedUpText()
    local putBack = DemoKit.ShowOnTheSign("demo_sign.dlog")
    for _ = 1, 3 do
        WaitForNextFrame()
    end
    Say("marked-up text shown")
    for _ = 1, 8 do
        WaitForNextFrame()
    end
    putBack()
    WaitForNextFrame()
end

-- The captions ("captions" stage): harbour_cam looks at the quay from the sea, as for the
-- harbour drawn; harbour_sign, a dialog text over the quay, shows half of demo_intro's greeting
-- ("Text Percent To Display" 0.5, no controller), held still around the line "Demo: caption
-- shown"; then the subtitle board holds line 101 half typed around "Demo: subtitle held half
-- typed" (the frame captures of Playhost.DrawsTheDemo wait for both lines). Both are put back
-- as they were: the sign hidden, the board empty and whole again for the subtitles stage.
function ShowTheCaptions()
    local cam, sign, board = AgentFind("harbour_cam"), AgentFind("harbour_sign"), AgentFind("harbour_subtitle")
    assert(cam ~= nil and sign ~= nil and board ~= nil, "no harbour_cam, harbour_sign or harbour_subtitle")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(sign, Vector(0, 1.9, -1))
    TextSetFont("harbour_sign", "caption_field")
    AgentSetProperty(sign, "Text Percent To Display", 0.5)
    AgentHide(sign, false)
    HoldFrames(3)
    Say("caption shown")
    HoldFrames(8)
    AgentHide(sign, true)
    AgentSetProperty(sign, "Text Percent To Display", 1)

    TextSetFont("harbour_subtitle", "default")
    -- At the board's own typing speed (5) half the line's time shows it whole: half typed at 1.
    local speed = AgentGetProperty(board, "Text Playback Speed")
    TextSet("harbour_subtitle", "Mind the gulls.")
    AgentSetProperty(board, "Text Playback Speed", 1)
    AgentSetProperty(board, "Text Percent To Display", 0.5)
    HoldFrames(3)
    Say("subtitle held half typed")
    HoldFrames(8)
    TextSet("harbour_subtitle", "")
    AgentSetProperty(board, "Text Percent To Display", 1)
    AgentSetProperty(board, "Text Playback Speed", speed)
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end

-- The harbour's screen ("movie" stage): harbour_screen, a movie quad above the quay, plays the
-- game's own movie "harbour_screen.mkv" (built with the data: a light bar crossing a blue
-- picture in one second), read from the game's archive. "Demo: movie started" comes once it
-- plays; its last frame stays on the quad when it ends, held still around "Demo: movie
-- finished" (the level-3 run of Playhost.DrawsTheDemo captures it). Then the screen is
-- emptied and hidden and the camera goes back.
function PlayTheMovie()
    local cam, screen = AgentFind("harbour_cam"), AgentFind("harbour_screen")
    assert(cam ~= nil and screen ~= nil, "no harbour_cam or harbour_screen")
    local camPos, camRot = AgentGetPos(cam), AgentGetRot(cam)
    AgentSetPos(cam, Vector(0, 1.2, -5.5))
    AgentSetRot(cam, Vector(0, 0, 0))
    AgentSetPos(screen, Vector(0, 1.6, -2))
    AgentSetRot(screen, Vector(0, 180, 0))  -- the quad's front faces the camera
    AgentSetProperty(screen, "HLS - Source", "harbour_screen.mkv")
    AgentSetProperty(screen, "Runtime: Visible", true)
    WaitUntil("the harbour screen's movie to play", function()
        local status = MovieGetStatus(screen)
        assert(status ~= "error", "the harbour screen's movie cannot be played")
        return status == "playing" or status == "finished"
    end)
    Say("movie started")
    WaitUntil("the harbour screen's movie to end", function() return MovieGetStatus(screen) == "finished" end)
    local length = MovieGetDuration(screen)
    assert(length > 0.85 and length < 1.05, "the movie lasts " .. tostring(length) .. " s")
    HoldFrames(3)
    Say("movie finished")
    HoldFrames(8)
    AgentSetProperty(screen, "Runtime: Visible", false)
    AgentSetProperty(screen, "HLS - Source", "")
    AgentSetPos(cam, camPos)
    AgentSetRot(cam, camRot)
    WaitForNextFrame()
end
