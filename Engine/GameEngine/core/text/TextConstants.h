/*
 * Defines shared String objects for exact texts, so that code in different areas uses the same
 * spelling without repeating literals. The identifier is only a C++ handle: renaming it leaves
 * behaviour alone, while editing the text changes what is looked up, compared or opened. Spaces,
 * case, colons and underscores all belong to the value. The start-up order holds only within a
 * source file that includes this header ahead of its own globals; an initialiser that reaches a
 * constant through a function in another file gets no such promise.
 */
#pragma once
// The fixed texts the engine reads as String constants: markers, text keys of tool settings,
// script table names and file names, grouped by the area of the engine that reads them.
// Constants are k followed by the words of the text; a text with no words is named for its
// characters (kSpace, kOpenBrace).
//
// They are inline variables: one object in the program, built before any global that a
// source file defines after including this header and destroyed after it, so a file's own
// globals may read them from their initialisers. Text up to 15 bytes needs no heap.
#include "core/text/String.h"

// ---- Application shell: project settings and user preferences -------------
inline const String kKVG{"KVG"};

// ---- Scenes and agents ----------------------------------------------------
inline const String kRuntimeVisible{"Runtime: Visible"};
// Several other texts begin with or contain this word, among them "Chorecording" and "Chore Clip
// Filter All", so a prefix or substring test for it would match those as well.
inline const String kChore{"Chore"};

// ---- Walking, look-at, skeletons and inverse kinematics -------------------
inline const String kTargetAgent{"Target Agent"};
// "Target Agent", this text and "Target Agent Node Offset" each extend the one before. They are
// three separate values and can be told apart only by comparing whole texts.
inline const String kTargetAgentNode{"Target Agent Node"};
inline const String kTargetAgentNodeOffset{"Target Agent Node Offset"};
inline const String kHostAgentNode{"Host Agent Node"};
inline const String kUsePrivateNode{"Use Private Node"};
inline const String kConstraints{"Constraints"};
inline const String kXAxisChore{"X Axis Chore"};
inline const String kYAxisChore{"Y Axis Chore"};
inline const String kRotateHostNode{"Rotate Host Node"};
inline const String kMaximumPerSecondAngleIncrement{"Maximum Per Second Angle Increment"};
inline const String kComputeStage{"Compute Stage"};
inline const String kFreewalkStart{"Freewalk Start"};
inline const String kFreewalkLoop{"Freewalk Loop"};
inline const String kFreewalkStop{"Freewalk Stop"};
inline const String kChoredMovementStart{"Chored Movement Start"};
inline const String kChoredMovementLoop{"Chored Movement Loop"};
// This text has no space between its first two words, unlike its Start and Loop counterparts. It
// cannot be built by swapping the last word of either, so use the constant as it stands.
inline const String kChoredMovementStop{"ChoredMovement Stop"};

// ---- Chores and the navigation camera -------------------------------------
inline const String kChorecording{"Chorecording"};
inline const String kChoreClipFilterAll{"Chore Clip Filter All"};

// ---- Acting and style idles -----------------------------------------------
inline const String kAgentMap{"Agent Map"};
inline const String kStyleGuideOverrideMap{"Style Guide Override Map"};
inline const String kGameLogic{"Game Logic"};
// These constants sit in the global namespace, short names such as this one included. A file that
// includes the header cannot define another global of the same name, and a local one would hide
// it.
inline const String kSpace{" "};
// The middle word is lower case in the text although the constant's name capitalises it. Take the
// case from the text, never from the identifier.
inline const String kActorToAgentMap{"Actor to Agent Map"};
inline const String kIncomingContribution{"Incoming Contribution"};
inline const String kOutgoingContribution{"Outgoing Contribution"};
inline const String kStyleGuideType{"Style Guide Type"};
inline const String kOwningAgent{"Owning Agent"};
inline const String kTransition{"Transition"};
// The leading colon is part of the value, so joining it to a name needs no separator: "Walk"
// followed by this text gives "Walk:Start Transition". kTransition has no colon and does not
// behave this way.
inline const String kStartTransition{":Start Transition"};
inline const String kEndTransition{":End Transition"};
inline const String kStyleGuide{"Style Guide"};
// The digit follows without a space. kStyleGuide is a prefix of this text, of "Style Guide Type"
// and of "Style Guide Override Map", so a prefix test cannot separate them.
inline const String kStyleGuide2{"Style Guide2"};
inline const String kStyleIdle{"Style Idle"};
inline const String kStyleIdle2{"Style Idle2"};

// ---- Dialogs --------------------------------------------------------------
inline const String kDlgId{"dlg_id: "};
// This text is a bare word, whereas kDlgId ends in a colon and a space. A value can follow kDlgId
// directly, as in "dlg_id: 42", but would run into the last letter here.
inline const String kDialogInstance{"dialog_instance"};
// Opening and closing characters are separate constants, here and for the brackets below, so code
// that writes one has to write its partner itself.
inline const String kOpenBrace{"{"};
inline const String kCloseBrace{"}"};
// The colon ends the text with no space after it, here and in the five labels that follow: this
// one followed by 7 reads "Element:7".
inline const String kElement{"Element:"};
inline const String kCase{"Case:"};
inline const String kChoice{"Choice:"};
// "Choice:" also occurs inside this text, from offset 4, and inside "Post Choice:", from offset 5.
// A substring search for kChoice therefore finds all three labels; a match at the start of the
// text tells them apart.
inline const String kPreChoice{"Pre Choice:"};
inline const String kPostChoice{"Post Choice:"};
inline const String kChain{"Chain:"};
inline const String kChoiceDisplayText{"Choice Display Text"};
inline const String kChoiceIcon{"Choice Icon"};
// The apostrophe belongs to the text but cannot appear in an identifier, so the constant's name
// alone does not give the exact value.
inline const String kStripDirectorsComments{"Strip director's comments"};
inline const String kSQLUseOnlyLocalDatabase{"SQL Use Only Local Database"};
inline const String kDlgVisible{"dlg visible"};
inline const String kDlgCurrentExchangeIndex{"dlg current exchange index"};
inline const String kDlgVisited{"dlg visited"};
inline const String kDlgUsedExchangeIDs{"dlg used exchange IDs"};
// The trailing underscore makes this usable as a prefix without a separator: followed by "intro"
// it gives "sp_intro".
inline const String kSp{"sp_"};
inline const String kOpenBracket{"["};
inline const String kCloseBracket{"]"};
inline const String kDefaultItemPlaybackMode{"Default Item Playback Mode"};
inline const String kDialogPostfixSoloItems{"Dialog - Postfix Solo Items"};
inline const String kDialogPostfixTextItems{"Dialog - Postfix Text Items"};
// The slash between the first two words is in the text only. Names drop punctuation, just as
// kDialogPostfixSoloItems drops the dash between its spaces.
inline const String kCutPasteBetweenEditorsWarningOn{"Cut/Paste Between Editors Warning On"};
inline const String kDefaultBranchBackgroundChorePersistAcrossJumps{"Default Branch Background Chore Persist Across Jumps"};
inline const String kSuppressPostLocalizationEditWarning{"Suppress post-localization edit warning"};
// From here to kElemUsesInCycle the texts are lower case with spaces and some shortened words,
// unlike the capitalised keys around them.
inline const String kCompleteCycles{"complete cycles"};
inline const String kCurElemIndex{"cur elem index"};
inline const String kFinished{"finished"};
inline const String kFinalShuffle{"final shuffle"};
inline const String kElemData{"elem data"};
inline const String kElemUsesInCycle{"elem uses in cycle"};
inline const String kNoteCurrentCategory{"Note Current Category"};
inline const String kNoteFilterByCategory{"Note Filter By Category"};
inline const String kNoteEditorPosition{"Note Editor Position"};
inline const String kVisDiedOff{"vis died off"};

// ---- Voice, lip sync and localization -------------------------------------
inline const String kSelectable{"Selectable"};
inline const String kLanguageRegisterName{"Language Register Name"};

// ---- Sound ----------------------------------------------------------------
// Sound bus names. Each also names a key: Symbol(kMaster) == kSymMaster (KeySymbols.h).
inline const String kMaster{"master"};
// A Symbol is made from the text, so changing the spelling of a bus name changes its key too. The
// matching key constant would have to change with it, or the two would no longer be equal.
inline const String kVoice{"voice"};
inline const String kMusic{"music"};
inline const String kAmbient{"ambient"};
inline const String kSfx{"sfx"};

// ---- Online services and event logs ---------------------------------------
inline const String kUnknown{"unknown"};
// Address of the web services. None is built in: it comes from the project setting
// "Kelvane API URL" (kSymKelvaneAPIURL); empty means none is configured.
inline const String kDefaultWebServiceAddress;

// ---- Script runtime -------------------------------------------------------
inline const String kScriptObjectMetaTable{"ScriptObjectMetaTable"};
// The script table names contain no spaces, so each constant is simply k followed by the exact
// text.
inline const String kPropertySetMetaTable{"PropertySetMetaTable"};
inline const String kAgentMetaTable{"AgentMetaTable"};
inline const String kContainerMetaTable{"ContainerMetaTable"};
inline const String kContainerIteratorMetaTable{"ContainerIteratorMetaTable"};
inline const String kSymbolMetaTable{"SymbolMetaTable"};
// "ScriptObjectMetaTable" is the tail of this text. The two name different tables, so a search by
// suffix or substring would confuse them.
inline const String kGarbageCollectedScriptObjectMetaTable{"GarbageCollectedScriptObjectMetaTable"};
inline const String kInactive{"Inactive"};

// ---- Property sets, resources and the frame loop --------------------------
inline const String kEnginePostUpdate{"EnginePostUpdate"};

// ---- File names -----------------------------------------------------------
inline const String kPlatformProp{"platform.prop"};
// File names are stored with their extension and without a directory. Code that appends an
// extension to one of these would double it.
inline const String kIconPng{"icon.png"};
inline const String kProjectGeneralProp{"project_general.prop"};
inline const String kModuleSceneProp{"module_scene.prop"};
inline const String kModuleCameraProp{"module_camera.prop"};
inline const String kModuleCursorProp{"module_cursor.prop"};
inline const String kModuleDialogProp{"module_dialog.prop"};
inline const String kModuleFootstepsProp{"module_footsteps.prop"};
// The digit sits before the extension, so this name cannot be formed by adding a 2 to the end of
// kModuleFootstepsProp; the same goes for the two text modules.
inline const String kModuleFootsteps2Prop{"module_footsteps2.prop"};
inline const String kModuleVoicespeakerProp{"module_voicespeaker.prop"};
inline const String kModuleSoundsnapshotProp{"module_soundsnapshot.prop"};
inline const String kModuleSoundeventEmitterProp{"module_soundevent_emitter.prop"};
inline const String kModuleSoundAmbienceInterfaceProp{"module_sound_ambience_interface.prop"};
inline const String kModuleSoundMusicInterfaceProp{"module_sound_music_interface.prop"};
inline const String kModuleSoundReverbInterfaceProp{"module_sound_reverb_interface.prop"};
inline const String kModuleSoundListenerInterfaceProp{"module_sound_listener_interface.prop"};
inline const String kModuleSoundSfxInterfaceProp{"module_sound_sfx_interface.prop"};
inline const String kModuleSoundEventPreloadInterfaceProp{"module_sound_event_preload_interface.prop"};
inline const String kCommonSoundEventPreloadProp{"common_sound_event_preload.prop"};
inline const String kModuleLightProp{"module_light.prop"};
inline const String kModuleNavCamProp{"module_nav_cam.prop"};
inline const String kModulePathToProp{"module_path_to.prop"};
inline const String kModuleVfxGroupProp{"module_vfx_group.prop"};
inline const String kModuleRenderableProp{"module_renderable.prop"};
inline const String kModuleRolloverProp{"module_rollover.prop"};
inline const String kModuleSelectableProp{"module_selectable.prop"};
inline const String kModuleSkeletonProp{"module_skeleton.prop"};
inline const String kModuleAnimationConstraintsProp{"module_animation_constraints.prop"};
inline const String kModuleStyleProp{"module_style.prop"};
inline const String kModuleTextProp{"module_text.prop"};
inline const String kModuleText2Prop{"module_text2.prop"};
inline const String kModuleTriggerProp{"module_trigger.prop"};
inline const String kModuleWalkAnimatorProp{"module_walk_animator.prop"};
inline const String kModuleLipsyncProp{"module_lipsync.prop"};
inline const String kModuleAfterEffectProp{"module_after_effect.prop"};
inline const String kModuleMovieplayerProp{"module_movieplayer.prop"};
inline const String kModuleHlsProp{"module_hls.prop"};
inline const String kModuleViewportProp{"module_viewport.prop"};
inline const String kModuleSound3dProp{"module_sound_3d.prop"};
inline const String kModuleParticleemitterProp{"module_particleemitter.prop"};
inline const String kModuleParticleaffectorProp{"module_particleaffector.prop"};
inline const String kModuleLightprobeProp{"module_lightprobe.prop"};
inline const String kModuleChorecorderProp{"module_chorecorder.prop"};
inline const String kModuleEnvLightProp{"module_env_light.prop"};
inline const String kModuleCinLightProp{"module_cin_light.prop"};
inline const String kModuleCinLightrigProp{"module_cin_lightrig.prop"};
inline const String kModuleEnvironmentProp{"module_environment.prop"};
inline const String kModuleEnvTileProp{"module_env_tile.prop"};
inline const String kDefaultSave{"default.save"};
// The text mixes underscores with inner capitals, as in "logicGroup" and "dlgNode". The identifier
// hides this by capitalising each word, which matters wherever file names are compared by case.
inline const String kModuleLogicGroupLogicItemDlgNodeProp{"module_logicGroup_logicItem_dlgNode.prop"};
inline const String kModuleTransitionMapProp{"module_transition_map.prop"};
inline const String kAnimGroupPropertiesProp{"anim_group_properties.prop"};
inline const String kModuleAnimationProp{"module_animation.prop"};
inline const String kRuntimeDialogLogicProp{"runtime_dialog_logic.prop"};
inline const String kAllDlgStateProp{"all_dlg_state.prop"};
inline const String kDialogSystemInfoProp{"dialog_system_info.prop"};
inline const String kModuleDlgChoicePresentationProp{"module_dlg_choice_presentation.prop"};
inline const String kMasterLocalizationRegistryLocreg{"MasterLocalizationRegistry.locreg"};
inline const String kDialogSystemSettingsDss{"dialog_system_settings.dss"};
inline const String kModuleMaterialProp{"module_material.prop"};
inline const String kModuleSoundDataProp{"module_sound_data.prop"};
// This is a file name, not the bus name: kMaster holds "master" alone, and the two are not
// interchangeable.
inline const String kMasterAudiobus{"master.audiobus"};
// Words in this family start with capitals, unlike the lower-case module files.
// kDefaultDialogDialogProp, at the end of the list, follows the same pattern.
inline const String kDefaultDialogBranchProp{"Default_Dialog_Branch.prop"};
inline const String kDefaultDialogExchangeProp{"Default_Dialog_Exchange.prop"};
inline const String kDefaultDialogItemProp{"Default_Dialog_Item.prop"};
inline const String kDefaultDialogLineProp{"Default_Dialog_Line.prop"};
inline const String kModuleStyleIdleTransitionsProp{"module_style_idle_transitions.prop"};
inline const String kModuleProcedualLookAtProp{"module_procedual_look_at.prop"};
inline const String kModuleInversekinematicsProp{"module_inversekinematics.prop"};
inline const String kModuleInversekinematicsattachProp{"module_inversekinematicsattach.prop"};
inline const String kModuleParticleinversekinematicsProp{"module_particleinversekinematics.prop"};
// A separate file from "module_sound_3d.prop": the extra word comes before the extension, so
// neither full name is a prefix of the other.
inline const String kModuleSound3dParamsProp{"module_sound_3d_params.prop"};
inline const String kLanguageLookupLlm{"LanguageLookup.llm"};
inline const String kDefaultDialogDialogProp{"Default_Dialog_Dialog.prop"};
