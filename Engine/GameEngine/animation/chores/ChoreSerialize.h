#pragma once
// The stored form and type descriptions of chores.
//
// A chore is stored as the members of its description (mName, mFlags, mLength,
// mNumResources, mNumAgents, mEditorProps, mChoreSceneFile, mRenderDelay,
// mSynchronizedToLocalization, mDependencies, mToolProps, mWalkPaths), then mNumResources
// chore resources, then mNumAgents chore agents, neither wrapped in a block of its own. A
// resource is its members (mVersion to mAAStatus, each in its block) followed, when
// mbEmbedded, by the embedded object: its concrete type name and its handle type name (a
// String each at resource version 0, a Symbol at 1 and 2), then the object by its type's
// operation 74. Resources are always written at version 2. A block array is an int32 count
// and each block (mStartTime, mEndTime, mbLoopingBlock, mScale; mbSelected is never stored).
//
// Reading refuses, with a console message and without allocating for them, resource and
// agent counts that the bytes left cannot hold, agent resource indices outside the
// resources read, embedded type names that are not described, and a cut (0x1000) whose
// embedded object is not a chore. An embedded Procedural_LookAt stored before version 2 is
// read as an animation, discarded and replaced by a default one; the stream gets its
// converted mark (0x1).

// Builds the descriptions of the chore types, their containers and Handle<Chore>.
void Chore_RegisterTypes();
