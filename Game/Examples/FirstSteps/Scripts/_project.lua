-- guide: project
-- Runs once at start-up, before the first frame. The boot script runs in a fresh state of its
-- own: nothing set here reaches it.
print("FirstSteps: the project script ran")
-- guide end
