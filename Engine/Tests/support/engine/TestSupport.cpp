// Helpers shared by the test runners live here as they are needed.
