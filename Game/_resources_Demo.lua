-- Where the demo's data lives. The build puts this file beside the game-data archive
-- "Demo.kvarch"; the engine runs it at start-up with _currentDirectory set to that folder.
-- Everything else of the game (scripts, property sets, scenes) is read from the archive.
local set = CreateResourceLocationConfiguration("Demo")
set.enableMode = "constant"
set.logicalDestination = "<>"
set.gameDataArchives = { _currentDirectory .. "Demo.kvarch" }
RegisterResourceLocationConfiguration(set)
print("Demo: resources described")
