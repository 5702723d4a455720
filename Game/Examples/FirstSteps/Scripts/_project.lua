-- guide: project
-- Runs once at start-up, before the first frame. The boot script runs in a fresh state of its
-- own: no global set here reaches it. The preferences do (they belong to the program, not to a
-- script state): this one tells the boot that it is the first of the program.
print("FirstSteps: the project script ran")
PropertyCreate(GetPreferences(), "FirstSteps Boot", "String", "first")
-- guide end
