#pragma once
// The start-up registration of types: run once by the engine initialisation on the main
// thread, before any other thread uses the meta system. It installs the operations of the
// intrinsic types first (the first entry of an id wins, so game types registered later cannot
// displace them), then builds the descriptions that must be findable by name CRC from the
// start, and hands the getters of the types core code reports (callback arguments, console
// lines) to their TypeDescriptionHook.
//
// Calling it again changes nothing: every getter finds its description built and every
// operation id is already present.
void Meta_RegisterAllTypes();
