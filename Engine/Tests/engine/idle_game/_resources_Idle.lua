-- The idle game of the program's tests: its folder is its one location, and its boot script
-- leaves the engine running frames until it is asked to quit.
local set = CreateResourceLocationConfiguration("Idle")
set.enableMode = "constant"
set.logicalDestination = "<>"
RegisterResourceLocationConfiguration(set)
