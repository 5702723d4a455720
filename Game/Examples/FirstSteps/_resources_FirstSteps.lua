-- guide: description
-- Where the game's data lives: the archive beside this script. The engine runs every
-- "_res*.lua" of the game folder at start-up, with _currentDirectory set to its folder.
local set = CreateResourceLocationConfiguration("FirstSteps")
set.enableMode = "constant"
set.logicalDestination = "<>"
set.gameDataArchives = { _currentDirectory .. "FirstSteps.kvarch" }
RegisterResourceLocationConfiguration(set)
-- guide end
