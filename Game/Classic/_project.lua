-- The project script of the classic-dialog run: the demo plays classic dialogs, so the graph
-- system stays off (Demo.Boot then runs the classic stages only).
print("Demo: project script ran, classic dialogs")
