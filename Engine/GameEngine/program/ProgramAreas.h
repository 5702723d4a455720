#pragma once
// The composition root's wiring: every area's start-up globals, engine steps, type
// registration rows and modules, in link order. The program calls it once, before the engine
// main; nothing below the program includes this.
void Program_RegisterAreas();
