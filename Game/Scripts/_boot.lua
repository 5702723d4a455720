-- The game starts here, in the first frame (and again after a saved game is loaded: the
-- engine resets the game and runs this script anew). The stages live in Demo.lua.
dofile("Demo.lua")
Demo.Boot()
