-- The game starts here, in the first frame (and again after a saved game is loaded: the
-- engine resets the game and runs this script anew). Demo.lua holds the stage list;
-- the stages live in its demo_<area>.lua files.
dofile("Demo.lua")
Demo.Boot()
