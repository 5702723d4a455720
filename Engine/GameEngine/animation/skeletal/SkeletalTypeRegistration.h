#pragma once
// Builds the descriptions of the skeleton and walk-animator types at start-up, so that data
// and scripts naming them by type find them before anything else asks for them.
void Animation_RegisterSkeletalTypes();
