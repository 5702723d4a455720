-- guide: classic description
-- The classic run's data: a second archive beside the game's, at a higher priority, so that
-- its dialog_system_info.prop is the one the engine reads.
local set = CreateResourceLocationConfiguration("FirstStepsClassic")
set.enableMode = "constant"
set.logicalDestination = "<>"
set.priority = 10
set.gameDataPriority = 10
set.gameDataArchives = { _currentDirectory .. "FirstStepsClassic.kvarch" }
RegisterResourceLocationConfiguration(set)
-- guide end
