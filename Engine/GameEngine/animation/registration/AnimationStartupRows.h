#pragma once
// Animation's rows of the start-up type registration (meta/StartupTypeRegistration.h): its
// operation set-ups (scalar tags, mixers, interpolation, computed values), its resource-handle
// and keyed-value tables, and the game and container types of the areas below it that the
// meta layer cannot name (resources, the shell, scripts, scenes, the renderer) and its own.
// The program runs it once, before the engine starts.
void Animation_ProvideStartupRows();

// Operation 14 on int32, float and bool: the tag that marks a plain scalar value.
void Meta_RegisterScalarTags();
