-- A page of the harbour master's log that the tide has torn: its third line breaks off, so
-- the "torn page" stage finds that it does not compile. The game never runs it.
local tide = = "high"
