#pragma once
// Chores play sound files and sound events as resources of their agents (operation 3 of the
// two types): the element becomes a play request whose windows are the element's blocks.
// The program installs this once at start-up; tests call it themselves.
void SoundChorePlayback_Install();
