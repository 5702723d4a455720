#pragma once
// The game's types above the resource area, described as the program describes them at
// start-up, for the fuzz targets that read them: scenes, save games, cameras, walk boxes and
// paths, animations and their key tracks and animated values, agent maps, locomotion data,
// transition maps, voice data, clip filters, rule sets, textures, meshes, mesh instances,
// skeleton instances, walk animators, triangle sets, dialog nodes, children and child sets,
// compressed key classes, ambiences, preload seen-time maps and the dialog state's execution
// counts. Call once, after FuzzSetUpOnce and before FuzzReadableTypes.
void FuzzRegisterGameTypes();
