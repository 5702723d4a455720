/*
 * Joins the script API to the engine in one registration call. It first sets how two value types
 * cross between C++ and Lua, then enters the script libraries under their numbers, and between
 * those entries installs function pointers that let other modules reach movies, chores, scenes,
 * subtitles and line lengths. The functions at the top are callbacks for the value conversion:
 * they are only registered here and run later, when a value of their type is pushed to a script or
 * taken from one.
 */
#include "script_api/ScriptApiRegistration.h"

#include <lua.hpp>

#include "animation/procedural/AnimOrChore.h"
#include "dialog/conditions/DlgConditionInstance.h"
#include "dialog/language/LanguageResProxy.h"
#include "dialog/language/Subtitle.h"
#include "meta/reflection/descriptions/MetaOperation.h"
#include "resource/handles/HandleObjectInfo.h"
#include "script/runtime/ScriptManager.h"
#include "scene/modules/HLSMovieAttachment.h"
#include "scene/world/Scene.h"
#include "script/runtime/PlaybackControllerFunctions.h"
#include "script/runtime/ScriptLibraryOrder.h"
#include "voice/LanguageRes.h"
#include "script_api/dialog/ScriptClassicDialogFunctions.h"
#include "script_api/dialog/ScriptDialogFunctions.h"
#include "script_api/engine/ScriptEngineLibrary.h"
#include "script_api/engine/ScriptOverlayFunctions.h"
#include "script_api/input/ScriptInputFunctions.h"
#include "script_api/language/ScriptLanguageFunctions.h"
#include "script_api/language/ScriptLocalizationFunctions.h"
#include "script_api/language/ScriptSubtitleFunctions.h"
#include "script_api/math/ScriptMathFunctions.h"
#include "script_api/online/ScriptEventLogFunctions.h"
#include "script_api/online/ScriptHttpFunctions.h"
#include "script_api/online/ScriptKelNetFunctions.h"
#include "script_api/online/ScriptNetworkAPIFunctions.h"
#include "script_api/online/ScriptSyncFsFunctions.h"
#include "script_api/platform/ScriptConsoleUserFunctions.h"
#include "script_api/platform/ScriptMailFunctions.h"
#include "script_api/platform/ScriptPlatformLibrary.h"
#include "script_api/platform/ScriptRegistryFunctions.h"
#include "script_api/platform/ScriptSocialFunctions.h"
#include "script_api/render/ScriptCursorFunctions.h"
#include "script_api/render/ScriptMeshFunctions.h"
#include "script_api/render/ScriptRenderFunctions.h"
#include "script_api/render/ScriptRolloverFunctions.h"
#include "script_api/render/ScriptShaderFunctions.h"
#include "script_api/render/ScriptTextureFunctions.h"
#include "script_api/resource/ScriptBundleFunctions.h"
#include "script_api/resource/ScriptFileFunctions.h"
#include "script_api/resource/ScriptResourceFunctions.h"
#include "script_api/resource/ScriptResourceSetFunctions.h"
#include "script_api/sound/ScriptSoundFunctions.h"
#include "script_api/text/ScriptMetaMemberFunctions.h"
#include "script_api/text/ScriptStringFunctions.h"
#include "script_api/text/ScriptTextFunctions.h"
#include "acting/commands/ActingCommand.h"
#include "script_api/world/agents/ScriptActorFunctions.h"
#include "script_api/world/arguments/ScriptWorldArguments.h"
#include "script_api/world/agents/ScriptAgentFunctions.h"
#include "script_api/world/agents/ScriptAgentMovieFunctions.h"
#include "script_api/world/animation/ScriptAnimationFunctions.h"
#include "script_api/world/animation/ScriptIdleSlotFunctions.h"
#include "script_api/world/agents/ScriptPathAgentFunctions.h"
#include "script_api/world/agents/ScriptPhysicsFunctions.h"
#include "script_api/world/scene/ScriptCameraFunctions.h"
#include "script_api/world/logic/ScriptChoreFunctions.h"
#include "script_api/world/logic/ScriptContainerFunctions.h"
#include "script_api/world/logic/ScriptGameLogicFunctions.h"
#include "script_api/world/scene/ScriptParticleFunctions.h"
#include "script_api/world/properties/ScriptPropertySetFunctions.h"
#include "script_api/world/logic/ScriptRuleFunctions.h"
#include "script_api/world/scene/ScriptSceneFunctions.h"
#include "script_api/world/scene/ScriptWalkBoxFunctions.h"

namespace {

// A localized line's proxy reaches scripts as its line's text.
void PushLanguageResProxy(lua_State* L, const void* pValue) {
    String text;
    // The conversion goes through the type's own to-string operation, which fills the text passed
    // as user data. The const_cast is there because operations take a mutable object pointer.
    Meta_RunOperation(eMetaOperation_ToString, const_cast<void*>(pValue), GetTypeDescription<LanguageResProxy>(),
                      nullptr, &text);
    // Pushed with its length, so the text does not end early at an embedded zero. If the operation
    // leaves the text empty, the script gets an empty string and not nil.
    lua_pushlstring(L, text.c_str(), text.length());
}

// An animation-or-chore reaches scripts as its chore's handle when that loads, else as its
// animation's when that loads, else as nil.
void PushAnimOrChore(lua_State* L, const void* pValue) {
    const AnimOrChore& value = *static_cast<const AnimOrChore*>(pValue);
    // With both handles set and both objects available, the chore wins and the animation is not
    // looked at. Each branch pushes exactly one value.
    if (value.mhChore.GetHandleObjectPointer() != nullptr)
        ScriptManager::PushHandle(L, value.mhChore);
    else if (value.mhAnim.GetHandleObjectPointer() != nullptr)
        ScriptManager::PushHandle(L, value.mhAnim);
    else
        lua_pushnil(L);
}

// A script passes an animation-or-chore as the handle of an animation or of a chore.
bool AnimOrChoreFromRecord(HandleObjectInfo* pRecord, void* pValue) {
    // The record must not be null, as its description is read without a test. For a record of
    // another type the function answers false and leaves the value untouched.
    AnimOrChore& value = *static_cast<AnimOrChore*>(pValue);
    HandleBase handle;
    handle.SetObject(pRecord);
    // Descriptions are compared by address, so the record's type must be exactly Animation or
    // Chore.
    if (pRecord->mpDescription == GetTypeDescription<Animation>())
        value.SetAnimation(handle);
    else if (pRecord->mpDescription == GetTypeDescription<Chore>())
        value.SetChore(handle);
    else
        return false;
    return true;
}

// The proxy's form has a push function only, while the animation-or-chore form has both
// directions: a script can receive it as a handle and pass a handle back.
void RegisterValueForms() {
    ScriptManager::ValueForm proxy;
    proxy.mpPush = &PushLanguageResProxy;
    ScriptManager::SetValueForm(GetTypeDescription<LanguageResProxy>(), proxy);
    ScriptManager::ValueForm animOrChore;
    animOrChore.mpPush = &PushAnimOrChore;
    // Has to accept what the push function produces, a chore's or an animation's handle; a further
    // kind added to one side needs adding to the other.
    animOrChore.mpFromHandleRecord = &AnimOrChoreFromRecord;
    ScriptManager::SetValueForm(GetTypeDescription<AnimOrChore>(), animOrChore);
}

}  // namespace

void ScriptApi_Register() {
    RegisterValueForms();
    // The number goes along with the library's address. Numbers do not rise with the order of the
    // lines (55 is followed by 3, and later by 11 and 23), so a line's position here does not tell
    // a library's number.
    ScriptLibraryOrder::Add(ScriptInputFunctions::kLibraryNumber, &gScriptLibrary_Input);
    // Replace and not Add, as for the three resource libraries further down; keep the difference
    // when moving or renumbering lines.
    ScriptLibraryOrder::Replace(16, &gScriptLibrary_EngineApi);
    ScriptLibraryOrder::Add(37, &gScriptLibrary_Debugging);
    ScriptLibraryOrder::Add(38, &gScriptLibrary_SQL);
    ScriptLibraryOrder::Add(41, &gScriptLibrary_EngineCallbacks);
    ScriptLibraryOrder::Add(55, &gScriptLibrary_Profiler);
    ScriptLibraryOrder::Add(ScriptActorFunctions::kLibraryNumber, &gScriptLibrary_Actors);
    // Numbers written as literals, like this one, are not tied to a constant of the library, so a
    // renumbering has to change them here by hand.
    ScriptLibraryOrder::Add(3, &gScriptLibrary_Agents);
    ScriptLibraryOrder::Add(ScriptAnimationFunctions::kLibraryNumber, &gScriptLibrary_Animations);
    ScriptLibraryOrder::Add(ScriptIdleSlotFunctions::kLibraryNumber, &gScriptLibrary_IdleSlots);
    // Silent lines take their length from the acting command of their text.
    LanguageRes::GetServices().mpReadLineLength = &ReadActingLineLength;
    // The unary plus turns the lambda into a plain function pointer, which works only while it
    // captures nothing. The same holds for the other lambdas below.
    ScriptAgentMovieFunctions::SetMovieLookup(+[](Agent& agent) -> HLSMoviePlayer* {
        HLSMovieAttachment* movie = HLSMovieAttachment::FindForAgent(&agent);
        // The player is lent, not handed over, and null stands for an agent without a movie
        // attachment. The test is needed before the entry is reached.
        return movie != nullptr ? &movie->GetEntry().GetPlayer() : nullptr;
    });
    // A scene open forgets the subtitle texts shown before it and the sequences left open.
    Scene::GetOpenHooks().mpClearShownSubtitles = &Subtitle::ClearShownTexts;
    // Each hook is a plain field holding one function, so assigning another one here would replace
    // this one and not run beside it. Texts and sequence names therefore use two separate hooks.
    Scene::GetOpenHooks().mpClearSubtitleSequences = &Subtitle::ClearSequenceNames;
    ScriptLibraryOrder::Add(11, &gScriptLibrary_Chores);
    // Gives the playback controller functions the way to push a controller's chore, which is
    // supplied from the chore library.
    PlaybackControllerFunctions::SetChorePusher(&ScriptChoreFunctions_PushChoreOf);
    // ControllerSetScene puts a controller's tree on the clock of the scene it names.
    PlaybackControllerFunctions::SetSceneLookup(+[](lua_State* L, int index) -> PlaybackClockOwner* {
        // The lambda's declared return type converts the scene to the clock owner it is used as,
        // so callers of the lookup deal with a clock and not with a scene.
        return ScriptWorldArguments::ToScene(L, index);
    });
    // Timed waits and timed choices of graph dialogs count the bottom scene's time: scaled by
    // its time scale, standing still while it is inactive.
    DlgConditionInstanceTime::SetSceneFactorSource(+[]() -> float {
        // Looked up again on each call, so a change of the bottom scene counts from the next
        // query. The Ptr holds the scene while its factor is read.
        const Ptr<Scene> bottom = Scene::GetBottomScene();
        // Without a bottom scene the factor is 1, so waits run at normal speed. With a factor of
        // 0.5 a two-second wait takes four seconds, and with 0 it stands still.
        return bottom ? bottom->GetPlaybackTimeFactor() : 1.0f;
    });
    ScriptLibraryOrder::Add(23, &gScriptLibrary_Scenes);
    ScriptLibraryOrder::Add(25, &gScriptLibrary_Languages);
    ScriptLibraryOrder::Add(ScriptTextFunctions::kLibraryNumber, &gScriptLibrary_Text);
    ScriptLibraryOrder::Add(18, &gScriptLibrary_Properties);
    ScriptLibraryOrder::Add(34, &gScriptLibrary_Rules);
    ScriptLibraryOrder::Add(44, &gScriptLibrary_Localization);
    ScriptLibraryOrder::Add(ScriptSubtitleFunctions::kLibraryNumber, &gScriptLibrary_Subtitles);
    ScriptLibraryOrder::Add(51, &gScriptLibrary_ParticleEmitters);
    ScriptLibraryOrder::Add(ScriptRenderFunctions::kLibraryNumber, &gScriptLibrary_Render);
    ScriptLibraryOrder::Add(ScriptMeshFunctions::kLibraryNumber, &gScriptLibrary_Meshes);
    ScriptLibraryOrder::Add(ScriptCursorFunctions::kLibraryNumber, &gScriptLibrary_Cursor);
    ScriptLibraryOrder::Add(ScriptRolloverFunctions::kLibraryNumber, &gScriptLibrary_Rollovers);
    ScriptLibraryOrder::Add(ScriptShaderFunctions::kLibraryNumber, &gScriptLibrary_Shaders);
    ScriptLibraryOrder::Add(ScriptTextureFunctions::kLibraryNumber, &gScriptLibrary_Textures);
    ScriptLibraryOrder::Add(ScriptDialogFunctions::kLibraryNumber, &gScriptLibrary_Dialogs);
    ScriptLibraryOrder::Add(ScriptClassicDialogFunctions::kLibraryNumber, &gScriptLibrary_ClassicDialogs);
    // 58 is written out between neighbours that take theirs from a kLibraryNumber constant.
    ScriptLibraryOrder::Add(58, &gScriptLibrary_Http);
    ScriptLibraryOrder::Add(ScriptNetworkAPIFunctions::kLibraryNumber, &gScriptLibrary_NetworkAPI);
    ScriptLibraryOrder::Add(ScriptSyncFsFunctions::kLibraryNumber, &gScriptLibrary_SyncFs);
    ScriptLibraryOrder::Add(ScriptKelNetFunctions::kLibraryNumber, &gScriptLibrary_KelNet);
    ScriptLibraryOrder::Add(6, &gScriptLibrary_EventLog);
    // The sound libraries have 5, 7, 8 and 9; the 6 between them belongs to the event log on the
    // line above, so the run is not free for another sound library.
    ScriptLibraryOrder::Add(5, &gScriptLibrary_AudioVoice);
    ScriptLibraryOrder::Add(7, &gScriptLibrary_Sounds);
    ScriptLibraryOrder::Add(8, &gScriptLibrary_SoundSystem);
    ScriptLibraryOrder::Add(9, &gScriptLibrary_SoundEvents);
    // ScriptContainerFunctions supplies two numbers, one for the table additions and one for the
    // containers. Exchanging them would compile and enter each library under the other's number.
    ScriptLibraryOrder::Add(ScriptContainerFunctions::kTableLibraryNumber, &gScriptLibrary_TableAdditions);
    ScriptLibraryOrder::Add(ScriptContainerFunctions::kLibraryNumber, &gScriptLibrary_Containers);
    ScriptLibraryOrder::Add(ScriptGameLogicFunctions::kLibraryNumber, &gScriptLibrary_GameLogic);
    ScriptLibraryOrder::Add(ScriptMathFunctions::kLibraryNumber, &gScriptLibrary_Math);
    ScriptLibraryOrder::Add(ScriptCameraFunctions::kLibraryNumber, &gScriptLibrary_Cameras);
    ScriptLibraryOrder::Add(ScriptWalkBoxFunctions::kLibraryNumber, &gScriptLibrary_WalkBoxes);
    ScriptLibraryOrder::Add(ScriptPathAgentFunctions::kLibraryNumber, &gScriptLibrary_PathAgents);
    ScriptLibraryOrder::Add(ScriptPhysicsFunctions::kLibraryNumber, &gScriptLibrary_Physics);
    // This and the next two go through Replace, as number 16 does above.
    ScriptLibraryOrder::Replace(ScriptResourceFunctions::kLibraryNumber, &gScriptLibrary_ResourcesApi);
    // Sets and locations are two libraries whose numbers both come from
    // ScriptResourceSetFunctions, so the constant has to match the library on each line.
    ScriptLibraryOrder::Replace(ScriptResourceSetFunctions::kSetsLibraryNumber, &gScriptLibrary_ResourceSetsApi);
    ScriptLibraryOrder::Replace(ScriptResourceSetFunctions::kLocationsLibraryNumber,
                                &gScriptLibrary_ResourceLocationsApi);
    ScriptLibraryOrder::Add(ScriptBundleFunctions::kLibraryNumber, &gScriptLibrary_Bundles);
    ScriptLibraryOrder::Add(ScriptStringFunctions::kLibraryNumber, &gScriptLibrary_Strings);
    ScriptLibraryOrder::Add(ScriptFileFunctions::kLibraryNumber, &gScriptLibrary_Files);
    ScriptLibraryOrder::Add(ScriptMetaMemberFunctions::kLibraryNumber, &gScriptLibrary_MetaMembers);
    ScriptLibraryOrder::Add(ScriptMailFunctions::kLibraryNumber, &gScriptLibrary_Mail);
    // The number comes from ScriptRegistryFunctions under a name of its own, not the usual
    // kLibraryNumber.
    ScriptLibraryOrder::Add(ScriptRegistryFunctions::kInstallationLibraryNumber, &gScriptLibrary_Installation);
    ScriptLibraryOrder::Add(ScriptPlatformLibrary::kLibraryNumber, &gScriptLibrary_Platform);
    ScriptLibraryOrder::Add(ScriptOverlayFunctions::kLibraryNumber, &gScriptLibrary_Overlays);
    ScriptLibraryOrder::Add(ScriptSocialFunctions::kLibraryNumber, &gScriptLibrary_Social);
    ScriptLibraryOrder::Add(ScriptConsoleUserFunctions::kLibraryNumber, &gScriptLibrary_ConsoleUser);
}
