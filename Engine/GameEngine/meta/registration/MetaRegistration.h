#pragma once
// The start-up registration of types: run once by the engine initialisation on the main
// thread, before any other thread uses the meta system. It installs the operations of the
// intrinsic types first (the first entry of an id wins, so game types registered later cannot
// displace them), then builds the descriptions that must be findable by name CRC from the
// start, and installs the runner through which code below the meta layer (the containers'
// element walks) runs operations. The type description hooks need no call here: every
// described type's getter is installed in its TypeDescriptionHook while the program starts.
//
// Calling it again changes nothing: every getter finds its description built and every
// operation id is already present.
#include <cstdint>

void Meta_RegisterAllTypes();

// Reports each name CRC that more than one registered description has ("Two type
// descriptions share the name ..."); answers how many descriptions repeat a name. The engine
// runs it when its start-up ends (GameEngine::Initialize), after the areas' steps built theirs.
int32_t Meta_ReportSharedTypeNames();
