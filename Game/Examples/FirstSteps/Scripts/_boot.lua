-- guide: boot
-- Runs in the first frame, and again after a saved game is loaded (the load resets the game).
-- Waiting (WaitForNextFrame, Sleep, the ...AndWait functions) works only in a script thread:
-- outside one, WaitForNextFrame prints "WaitForNextFrame outside a script thread" and returns
-- at once. So the game runs its steps in a thread.
dofile("first_steps.lua")
ThreadStart(FirstSteps.Play)
-- guide end
