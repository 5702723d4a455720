#pragma once
// Adds the online services' steps to the engine cycle: the social object at start-up and the
// mail object's release at shutdown.
void OnlineEngineSteps_Register();
