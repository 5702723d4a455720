-- Runs once at start-up, before the first frame. The boot script runs in a fresh state, so
-- nothing set here reaches it.
print("Demo: project script ran")
-- The project plays graph dialogs.
DlgEnable20System()
