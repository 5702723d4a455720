-- The classic-dialog run of the demo (scripts/demo-play.sh): beside the demo's own description
-- and archive, a second archive "DemoClassic.kvarch" at a higher priority, whose project script
-- leaves the graph dialog system off and whose "dialog_system_info.prop" names the classic one.
local set = CreateResourceLocationConfiguration("DemoClassic")
set.enableMode = "constant"
set.logicalDestination = "<>"
set.priority = 10
set.gameDataPriority = 10
set.localDirIncludeBase = false
set.gameDataArchives = { _currentDirectory .. "DemoClassic.kvarch" }
RegisterResourceLocationConfiguration(set)
