/*
 * Declares the C functions that Lua calls for graph dialogs. Each takes the Lua state, finds its
 * arguments on the stack from index 1 and returns how many results it pushed, so 0 gives the
 * script no value at all, which differs from one nil.
 */
#pragma once
// The graph-dialog script functions (library 47), defined in the dialog binding files and
// registered together in the library's name order by ScriptDialogFunctions.cpp.
struct lua_State;

namespace ScriptDialogBindings {

int ScriptDlgEditFalse(lua_State* L);
int ScriptDlgEditNil(lua_State* L);
int luaDlgAddCallbackChoicesAvailable(lua_State* L);
int luaDlgAddCallbackChoicesChanged(lua_State* L);
int luaDlgAddCallbackDialogBegin(lua_State* L);
int luaDlgAddCallbackDialogEnd(lua_State* L);
int luaDlgAddNode(lua_State* L);
int luaDlgChoiceLeadsToUnplayedNode(lua_State* L);
// Tests each choice outside the pre and post sets in separate contexts: a live one for visibility,
// then an evaluating one for whether its link leads to a node. A further evaluation collects the
// properties, so a choice failing either test gets no entry.
int luaDlgChoicesGetDisplayProps(lua_State* L);
int luaDlgClearExchangeChoreAgentRemap(lua_State* L);
int luaDlgClearRuntimeState(lua_State* L);
int luaDlgCollectAllNodesInChain(lua_State* L);
int luaDlgCollectNodesOfType(lua_State* L);
int luaDlgEnable20System(lua_State* L);
int luaDlgEvaluateToNode(lua_State* L);
int luaDlgEvaluateToNodeMultiType(lua_State* L);
int luaDlgExchangeGetChore(lua_State* L);
int luaDlgFindAliases(lua_State* L);
int luaDlgFindNode(lua_State* L);
int luaDlgGetActorAgentNames(lua_State* L);
int luaDlgGetChainHeadNodes(lua_State* L);
int luaDlgGetChoices(lua_State* L);
int luaDlgGetCurPlaybackController(lua_State* L);
int luaDlgGetCurrentDialog(lua_State* L);
int luaDlgGetCurrentNode(lua_State* L);
// Also counts lines that the other exchange readers leave out as hidden or unlisted, and gives an
// empty table instead of nil when there are none.
int luaDlgGetExchangeNodeSpeakerNames(lua_State* L);
// Keeps repeated speakers, so its indices match those of luaDlgGetExchangeNodeText when hidden
// lines are not requested.
int luaDlgGetExchangeNodeSpeakers(lua_State* L);
// Flags 0x8 list a line, 0x18 only with the third argument true, and 0x10 alone never.
int luaDlgGetExchangeNodeText(lua_State* L);
int luaDlgGetExchangeNodeTextIDs(lua_State* L);
int luaDlgGetJumpBehavior(lua_State* L);
int luaDlgGetNodeName(lua_State* L);
int luaDlgGetObjUserPropsValue(lua_State* L);
int luaDlgGetTextNodeText(lua_State* L);
int luaDlgGetUserTable(lua_State* L);
int luaDlgIs20SystemEnabled(lua_State* L);
int luaDlgIsObjVisible(lua_State* L);
int luaDlgIsRunning(lua_State* L);
int luaDlgNodeGetChildNodes(lua_State* L);
int luaDlgNodeGetJumpTarget(lua_State* L);
int luaDlgNodeGetNextNode(lua_State* L);
int luaDlgNodeGetParentNode(lua_State* L);
int luaDlgNodeGetPrevNode(lua_State* L);
int luaDlgObjectLeadsToUnplayedNode(lua_State* L);
int luaDlgObjectPropsGetProductionProps(lua_State* L);
int luaDlgObjectPropsGetToolProps(lua_State* L);
int luaDlgObjectPropsGetUserProps(lua_State* L);
int luaDlgPause(lua_State* L);
int luaDlgPreload(lua_State* L);
int luaDlgResetConditionNodeElements(lua_State* L);
// Acts on the current node of the given instance itself, not of a nested one, and does nothing
// when that node is no sequence.
int luaDlgResetSequenceNodeElements(lua_State* L);
int luaDlgResume(lua_State* L);
int luaDlgRun(lua_State* L);
int luaDlgRunAndWait(lua_State* L);
int luaDlgSelectChoice(lua_State* L);
int luaDlgSetBehaviorAllowEndlessLangAliasChain(lua_State* L);
int luaDlgSetCallbackNodeBegin(lua_State* L);
int luaDlgSetCallbackNodeEnd(lua_State* L);
// Arguments "a", "b", "c", "d" map a to b and c to d; a repeated agent keeps its last replacement.
int luaDlgSetExchangeChoreAgentRemap(lua_State* L);
int luaDlgSetNodeIdle(lua_State* L);
int luaDlgSetObjUserPropsValue(lua_State* L);
int luaDlgSetScriptNodeBlockingDefault(lua_State* L);
int luaDlgSetTrace(lua_State* L);
int luaDlgStartGetOutputIndex(lua_State* L);
int luaDlgStop(lua_State* L);
int luaDlgStopAfterNodeCompletes(lua_State* L);
int luaDlgUserPropIsLocal(lua_State* L);
int luaDlgWait(lua_State* L);

}  // namespace ScriptDialogBindings
