/*
 * Holds fixed tables of script function names, one array per library, and hands them out as a
 * single read-only list. The arrays feed a summary table that pairs each one with its library
 * number and a short description, and the one accessor at the end returns a view of that table.
 * Data flows one way, from string literals to arrays to rows to the view, and nothing here
 * registers or calls a script function. Everything is constexpr, so there is no setup step or call
 * order to respect, and no state that changes at run time.
 */
#include "script/names/ScriptNames.h"

// The script names of the world libraries (containers, actors, agents, cameras, the cursor,
// classic dialogs, properties, rollovers, scenes, walk boxes, meshes, game logic, rules, path
// agents, textures, math, physics, dialog graphs, idle slots, particles), each library in
// declaration order. Misspelt names are kept as they are: scripts call them by these names.

namespace {

// Additions to the standard table library.
constexpr const char* kLibrary1[] = {
    "find", "contains", "getn",
};
// Actors, models and style idles.
constexpr const char* kLibrary2[] = {
    "ActorToAgent", "AgentToActor", "AgentToModels", "ModelToAgents", "GetAgents", "StyleIdleUsePersistentBehavior",
    "StyleIdleSetPersistentBehavior", "StyleIdleSetManualControl", "StyleGuideSetMoodGroupIdle",
};
// Agents and movies.
constexpr const char* kLibrary3[] = {
    "AgentCreate", "AgentDuplicate", "AgentDestroy", "AgentAtCursorPos", "AgentPreLoad", "AgentIsUnderCursor",
    "AgentAtScreenPos", "AgentAtLogicalScreenPos", "AgentsAtLogicalScreenPos", "IsAgentAtLogicalScreenPos",
    "AgentSelectionIsOccluded", "AgentAttach", "AgentAttachToNode", "AgentDetach", "AgentCollide", "AgentContaining",
    "AgentFind", "AgentFindInScene", "AgentExists", "AgentExistsInScene", "AgentGetPos", "AgentSetPos", "AgentGetRot",
    "AgentGetQuat", "AgentSetRot", "AgentSetRotFromQuat", "AgentIncYRot", "AgentIncRot", "AgentGetForwardVec",
    "AgentGetRightVec", "AgentGetName", "AgentSetName", "AgentIsAncestor", "AgentGetParent", "AgentGetParentNode",
    "AgentHasChild", "AgentGetChild", "AgentGetChildren", "AgentGetAttachments", "AgentGetScreenPos",
    "AgentGetLogicalScreenPos", "AgentSetWorldPosFromLogicalScreenPos", "AgentGetSelectionScreenPos",
    "AgentGetWorldRot", "AgentGetWorldRotQuat", "AgentSetWorldRot", "AgentSetWorldRotFromQuat", "AgentGetWorldPos",
    "AgentHasNode", "AgentSetWorldPos", "AgentSetWorldPosFromScreenPos", "AgentGetWorldPosFromScreenPos",
    "AgentSetWorldPosFromCursorPos", "AgentGetWorldPosFromCursorPos", "AgentHide", "AgentInsert", "AgentIsHidden",
    "AgentFacePos", "AgentGetProperties", "AgentGetTransientProperties", "AgentGetRuntimeProperties",
    "AgentGetSceneProperties", "AgentGetClassProperties", "AgentGetProperty", "AgentHasProperty", "AgentSetProperty",
    "AgentSetSceneProperty", "AgentRemovePropertyKeyValues", "AgentImportPropertyKeyValues",
    "AgentImportAgentPropertyKeyValues", "AgentIsParentProperty", "AgentRestore", "AgentSetSelectable",
    "AgentGetCamera", "AgentEnableMover", "AgentGetScene", "AgentGetPixelScale", "AgentDistanceToAgent",
    "AgentDistanceToScreenPos", "AgentGetSelectionCenter", "AgentLocalToWorld", "AgentWorldToLocal",
    "AgentRotateToWorld", "AgentRotateToLocal", "AgentGetAnglesTo", "AgentIsOnScreen", "AgentIsReferenced",
    "AgentIsValid", "AgentTurnTowards", "AgentAddOnDestroyCallback", "AgentGetCorner",
    "AgentResetSkeletonHomogenousInfo", "AgentSetLightingForAllTextures", "AgentHasAlphaBlendedTexture",
    "AgentGetControllers", "AgentGetPriorityOfHighestPriorityContoller", "MovieGetStatus", "MovieGetTime",
    "MovieSetTime", "MovieGetDuration",
};
// Cameras.
constexpr const char* kLibrary10[] = {
    "CameraActivate", "CameraGetScreenPosFromWorldPos", "CameraPush", "CameraPop", "CameraSettle", "CameraGetFOV",
    "CameraSetFOV", "CameraSetNavTarget", "CameraSetNavTargetOffset", "CameraSetNavHome", "CameraSetNavMode",
    "CameraSetNavResetOnActivate", "CameraSetNavChore", "CameraGetSettled", "CameraGetLogicalScreenPos",
    "CameraGetWorldPosFromLogicalScreenPos",
};
// Cursor.
constexpr const char* kLibrary12[] = {
    "CursorEnableMultiple", "CursorSet", "CursorReset", "CursorConfine", "CursorGetPos", "CursorGetDevicePos",
    "CursorSetAtScreenCenter", "CursorSetPos", "CursorHide", "CursorHidden", "CursorEnable", "CursorIsEnabled",
    "CursorSetTexture", "CursorSetOffset", "CursorGetTexture", "CursorSetSize", "CursorSetColor",
    "ScreenPosToWorldDir", "CursorGet3DOrigin", "CursorGet3DDirection", "CursorGetAgent", "CursorGetPointOnAgent",
    "CursorEnableRelativeMode",
};
// Classic dialogs.
constexpr const char* kLibrary13[] = {
    "DialogRun", "DialogRunAndWait", "DialogContinue", "DialogContinueAndWait", "DialogWait", "DialogStop",
    "DialogStopAll", "DialogExists", "DialogSetBranch", "DialogJumpToBranch", "DialogGetSoloItemNotes",
    "DialogUISetNewChoiceCallback", "DialogUISetDlgBeginCallback", "DialogUISetDlgEndCallback",
    "DialogUISetBranchBeginCallback", "DialogUISetBranchEndCallback", "DialogUISetItemBeginCallback",
    "DialogUISetItemEndCallback", "DialogUISetExchangeBeginCallback", "DialogUISetExchangeEndCallback",
    "DialogUISetDlgTestCallback", "DialogSelectChoice", "DialogGetNumChoices", "DialogGetChoiceDispText",
    "DialogGetChoiceFirstLine", "DialogGetChoiceName", "DialogGetChoiceUserdata", "DialogGetSoloItemUserdata",
    "DialogGetChoiceTexture", "DialogIsRunning", "DialogGetCurrentID", "DialogLineIsRunning",
    "TimedTextUseCreateChores", "DialogGetCurPlaybackController", "DialogGetPlaybackController",
    "DialogGetInstanceActiveDlgName", "DialogIsSoloItemRunning", "DialogIsSoloItemCutscene", "DialogGetSoloItemChore",
    "DialogGetText", "DialogClearRuntimeState", "DialogAdvanceCurrentLine", "DialogSanityCheck",
    "DialogSetChoreAgentRemap", "DialogSetBCItemExecuteBehavior", "DialogSetBCEnterItemBehavior",
    "DialogSetBGChoreBehaviorVersion2", "DialogSetAllowDispTextForEmptyExchangesBehavior",
    "DialogSetExchangeRepeatedCallback", "DialogGetSoloItemNumExchanges", "DialogGetAllNames",
    "DialogExchangeGetNumLines", "DialogExchangeGetChore", "DialogGetMissingChores", "DialogSetBranchBackgroundChore",
    "DialogSetDialogBackgroundChore", "DialogItemExitsDialog", "DialogExchangeExitsDialog",
};
// Properties.
constexpr const char* kLibrary18[] = {
    "PropertyGetKeys", "PropertyDontSaveInSaveGames", "PropertyCreate", "PropertyClearKeys", "PropertyClearGlobals",
    "PropertyRemove", "PropertyExists", "PropertyGet", "PropertyGetKeyType", "PropertyGetKeyPropertySet",
    "PropertySetIsRuntime", "PropertyGetValuePropertySet", "PropertySet", "PropertyNumKeys", "PropertyKeys",
    "PropertyAddGlobal", "PropertyMoveGlobalToFront", "PropertyHasGlobal", "PropertyGetGlobals",
    "PropertyRemoveGlobal", "PropertyIsLocal", "PropertyMakeLocal", "PropertyImportKeyValues",
    "PropertyImportLocalKeyValues", "PropertyAddKeyCallback", "PropertyHasKeyCallback", "PropertyRemoveKeyCallback",
    "PropertyClearKeyCallbacks", "PropertyAddMultiKeyCallback", "PropertyRemoveMultiKeyCallback",
    "PropertySetModified", "PropertyIsContainer",
};
// Rollovers.
constexpr const char* kLibrary22[] = {
    "RolloverResetStatus", "RolloverSetRolledOnCallback", "RolloverSetRolledOffCallback", "RolloverGetText",
    "RolloverEnableTextColor", "RolloverEnableTextBackgroundColor", "RolloverEnableRolloverMesh",
};
// Scenes.
constexpr const char* kLibrary23[] = {
    "SceneOpen", "SceneAdd", "SceneAddWithOptions", "SceneCallOnAgentSetupCallbacks", "SceneSetAgentPriorities",
    "SceneGetAgentPriority", "SceneRemove", "SceneRemoveAsync", "SceneRemoveAll", "ScenePrepareToRender",
    "SceneCaptureAgentInfo", "SceneAddReference", "SceneAddAgent", "SceneSetAgentStartPosition",
    "SceneSetAgentStartQuaternion", "SceneDeleteAgent", "SceneSetWalkBoxes", "SceneHide", "SceneIsHidden",
    "SceneGetCamera", "SceneGetSceneCamera", "SceneGetReferencedScene", "SceneGetSceneAgent", "SceneFind",
    "SceneIsActive", "SceneIsActiveByName", "SceneGetAgentSceneProps", "SceneGetAgentScenePropNames",
    "SceneGetBottomScene", "SceneGetActiveSceneNames", "SceneSetRenderPriority", "SceneRestoreAllAgents",
    "SceneGetAgentNames", "SceneGetAgents", "SceneGetSelectableAgents", "SceneGetSelectableAgentsInCamera",
    "SceneAddOnCameraChangeCallback", "SceneSetSkipRenderResroucesDuringPreload", "ScenePreload",
    "SceneGetAgentAttachAgent", "DbgSceneDumpLightInfo", "SceneSetAsyncAddSpeed", "SceneSetAsyncRemoveSpeed",
};
// Walk boxes.
constexpr const char* kLibrary28[] = {
    "WalkBoxesGetClickPos", "WalkBoxesPosOnWalkBoxes", "WalkBoxesEnableAll", "WalkBoxesDisableTri",
    "WalkBoxesDisableAreaAroundAgent", "WalkBoxesEnableAreaAroundAgent", "WalkBoxesValidatePosition",
    "WalkBoxesSetVertexPos",
};
// Containers.
constexpr const char* kLibrary31[] = {
    "ContainerGetNumElements", "ContainerGetElement", "ContainerGetElementName", "ContainerClear",
    "ContainerInsertElement", "ContainerRemoveElement", "ContainerSetElement",
};
// Meshes.
constexpr const char* kLibrary32[] = {
    "MeshGetVertCount", "MeshGetAlphaMode", "MeshSetAlphaMode", "MeshSetDiffuseTexture", "MeshGetDiffuseTexture",
    "MeshSetGlobalLODScale",
};
// Game logic.
constexpr const char* kLibrary33[] = {
    "GameLogicSet", "GameLogicSetAgent", "GameLogicGet", "GameLogicClear", "GameLogicSetChangedCallback",
};
// Rules.
constexpr const char* kLibrary34[] = {
    "RulesSetActive", "RulesExecute", "RuleExecute", "RuleTestCondition", "RulePerformActions", "RulesEdit",
    "RulesAddAgentSelectionFilter",
};
// Path agents.
constexpr const char* kLibrary35[] = {
    "PathAgentTo", "PathAgentToAndWait", "PathAgentWait", "PathAgentFacePos", "PathAgentFaceAgent",
    "PathAgentMatchAgent", "PathAgentFaceCamera", "PathAgentIsPathing", "PathAgentStop", "PathAgentGetSpeedScale",
    "PathAgentSetSpeedScale", "PathAgentGetUsePosition", "PathAgentSetMaxPathLength", "PathAgentGetWalkBoxes",
    "PathAgentDoesPathReachDestination", "PathAgentIsBlocked", "PathAgentGetPathDistanceRemaining",
    "PathAgentSamplePath",
};
// Textures and photos.
constexpr const char* kLibrary36[] = {
    "Photo_IsSlotUsed", "Photo_CapturePhoto", "Photo_IsPhotoReady", "Photo_SavePhotos", "Photo_LoadPhotos",
    "Photo_GetPhotoTexture", "TextureGetMipMapping", "TextureSetFiltering", "TextureGetPixel", "TextureTestCollision",
    "TextureTestCollision2",
};
// Vectors, quaternions and math.
constexpr const char* kLibrary39[] = {
    "MathRayAgentIntersect", "MathPointLineDistance", "MathRayPlaneIntersect", "MathDoRayAndPlaneIntersect",
    "MathRotateAroundAxis", "MathGetEulars", "Quaternion", "QuaternionGetEuler", "QuaternionGetForward",
    "QuaternionSlerp", "QuaternionComposite", "Vector", "VectorSet", "VectorIsFinite", "VectorGetPitchDelta",
    "VectorGetYawDelta", "VectorGetRollDelta", "VectorCompare", "VectorProject", "VectorSubtract",
    "VectorSubtractInPlace", "VectorCross", "VectorCrossInPlace", "VectorDot", "VectorDistance", "VectorDistanceSq",
    "VectorLength", "VectorLengthSq", "VectorAdd", "VectorAddInPlace", "VectorClamp", "VectorClampInPlace",
    "VectorScale", "VectorScaleInPlace", "VectorNegate", "VectorNegateInPlace", "VectorNormalize",
    "VectorNormalizeInPlace", "VectorSetLength", "VectorSetLengthInPlace",
};
// Physics movers.
constexpr const char* kLibrary42[] = {
    "PhysicsSetDoneMovingCallback", "PhysicsMoveAgentToByTime", "PhysicsMoveAgentToBySpeed",
    "PhysicsMoveAgentThroughByTime", "PhysicsMoveAgentThroughBySpeed", "PhysicsMoveAgent", "PhysicsStopMovingAgent",
    "PhysicsStopAllMovingAgents", "PhysicsGetMovingAgentPos",
};
// Dialog graphs.
constexpr const char* kLibrary47[] = {
    "DlgSetBehaviorAllowEndlessLangAliasChain", "DlgEnable20System", "DlgIs20SystemEnabled",
    "DlgAddCallbackChoicesAvailable", "DlgAddCallbackChoicesChanged", "DlgAddCallbackDialogBegin",
    "DlgAddCallbackDialogEnd", "DlgSetCallbackNodeBegin", "DlgSetCallbackNodeEnd", "DlgRun", "DlgRunAndWait",
    "DlgWait", "DlgGetCurPlaybackController", "DlgIsRunning", "DlgStop", "DlgStopAfterNodeCompletes", "DlgPause",
    "DlgResume", "DlgClearRuntimeState", "DlgSetTrace", "DlgGetUserTable", "DlgGetChoices", "DlgSelectChoice",
    "DlgGetCurrentDialog", "DlgGetCurrentNode", "DlgChoiceLeadsToUnplayedNode", "DlgFindNode", "DlgNodeGetNextNode",
    "DlgNodeGetPrevNode", "DlgNodeGetParentNode", "DlgNodeGetChildNodes", "DlgNodeGetJumpTarget",
    "DlgObjectLeadsToUnplayedNode", "DlgEvaluateToNode", "DlgEvaluateToNodeMultiType", "DlgCollectNodesOfType",
    "DlgCollectAllNodesInChain", "DlgGetChainHeadNodes", "DlgGetNodeName", "DlgIsObjVisible",
    "DlgGetObjUserPropsValue", "DlgSetObjUserPropsValue", "DlgUserPropIsLocal", "DlgObjectPropsGetUserProps",
    "DlgObjectPropsGetToolProps", "DlgObjectPropsGetProductionProps", "DlgGetTextNodeText", "DlgExchangeGetChore",
    "DlgGetExchangeNodeText", "DlgGetExchangeNodeTextIDs", "DlgGetExchangeNodeSpeakers",
    "DlgGetExchangeNodeSpeakerNames", "DlgSetExchangeChoreAgentRemap", "DlgClearExchangeChoreAgentRemap",
    "DlgChoicesGetDisplayProps", "DlgGetJumpBehavior", "DlgStartGetOutputIndex", "DlgSetScriptNodeBlockingDefault",
    "DlgAddNode", "DlgSetJumpData", "DlgSetChore", "DlgSetBoolRuleCondition", "DlgNodeSetBoolRuleVisibility",
    "DlgNodeSetScriptRuleVisibility", "DlgNodeSetIntRuleVisibility", "DlgNodeSetFloatRuleVisibility",
    "DlgSetNodeName", "DlgSetScriptText", "DlgAddExchangeText", "DlgSetTimeCondition", "DlgSetSequenceNodeData",
    "DlgSetSequenceNodeConditionalData", "DlgResetSequenceNodeElements", "DlgSetConditionNodeConditionalData",
    "DlgForceSequenceNodeConditional", "DlgResetConditionNodeElements", "DlgSetNodeIdle", "DlgInsertNode",
    "DlgTextNodeSetText", "DlgFindAliases", "DlgGetActorAgentNames", "DlgPreload",
};
// Idle slot defaults.
constexpr const char* kLibrary48[] = {
    "IdleGetSlotDefaults", "IdleSetSlotDefaultsBasePriority", "IdleSetSlotDefaultsFriendlyName",
    "IdleSetSlotDefaultsTransitionStyle", "IdleSetSlotDefaultsTransitionTime",
};
// Particle emitters.
constexpr const char* kLibrary51[] = {
    "ParticleEmitterGetCount", "ParticleEmitterGetAndResetSpawnCounter",
};

// One row per library: its number, a table name or null, a description and the array of names. The
// number matches the suffix of the array, so the row for 10 holds kLibrary10, whose first name is
// "CameraActivate". The compiler doesn't check that pairing, so a row with the wrong suffix would
// still build and list names under another library's number. Rows ascend by number with gaps, as
// from 3 to 10, so a row's index is not its library number: cameras are library 10 but sit at
// index 3. Only library 1 has a table name; the other rows hold nullptr, so test that field before
// reading it as a string.
constexpr ScriptLibraryNames kWorldLibraries[] = {
    {1, "table", "additions to the standard table library", kLibrary1},
    {2, nullptr, "actors, models and style idles", kLibrary2},
    {3, nullptr, "agents and movies", kLibrary3},
    {10, nullptr, "cameras", kLibrary10},
    {12, nullptr, "cursor", kLibrary12},
    {13, nullptr, "classic dialogs", kLibrary13},
    {18, nullptr, "properties", kLibrary18},
    {22, nullptr, "rollovers", kLibrary22},
    {23, nullptr, "scenes", kLibrary23},
    {28, nullptr, "walk boxes", kLibrary28},
    {31, nullptr, "containers", kLibrary31},
    {32, nullptr, "meshes", kLibrary32},
    {33, nullptr, "game logic", kLibrary33},
    {34, nullptr, "rules", kLibrary34},
    {35, nullptr, "path agents", kLibrary35},
    {36, nullptr, "textures and photos", kLibrary36},
    {39, nullptr, "vectors, quaternions and math", kLibrary39},
    {42, nullptr, "physics movers", kLibrary42},
    {47, nullptr, "dialog graphs", kLibrary47},
    {48, nullptr, "idle slot defaults", kLibrary48},
    {51, nullptr, "particle emitters", kLibrary51},
};

}  // namespace

// This is the only way out of the unnamed namespace for these tables, as the arrays and rows above
// have internal linkage. A caller sees just what has a row in kWorldLibraries: a new name added to
// an existing array is carried along by its row, but a whole new array stays invisible until it
// gets a row of its own. The result is the same on every call and is never empty. To find a
// library, compare the number stored in the rows rather than indexing by it.
std::span<const ScriptLibraryNames> ScriptNames::GetWorldLibraries() {
    // The array converts implicitly to a span, which takes its length from the array type, so
    // adding or removing a row needs no count to be updated here. With the present rows the span
    // has 21 elements, from library 1 at index 0 to library 51 at index 20. No rows are copied:
    // the span points straight at kWorldLibraries, which has static storage duration, so callers
    // may keep it for the life of the program and have nothing to free. Moving the table into this
    // function as an ordinary local would leave the returned span dangling.
    return kWorldLibraries;
}
