/*
 * Turns lists of name and text pairs into compile-time Symbol constants, and declares the types
 * and calls that lead from a Symbol back to its text. Each list macro takes another macro and
 * applies it to its pairs: this header passes one that defines constants, KeySymbols.cpp one that
 * builds table entries. A new key in an existing area is one more X line. A new area needs a list
 * and its expansion here, plus an array and a group row in KeySymbols.cpp. The list macros stay
 * defined at the end of the header because KeySymbols.cpp expands them again.
 */
#pragma once
// The engine's key vocabulary: the Symbol constants that name property keys, event values,
// message names and other fixed words, grouped by the area of the engine that reads them.
// Every key is hashed at compile time, so it exists before the first static initialiser runs
// and may be used in constant expressions (case labels, constinit globals).
//
// A key folds letter case ("Dialog" and "dialog" are one key) but keeps blanks, punctuation
// and spelling exactly: the texts are the ones stored in game data, so misspellings such as
// "Scene: Start Quaterion" and "Emitter - Strip Sub-divisons" are deliberate and must stay.
//
// Each area is an X-list of (constant, text) in declaration order. The constants and the
// table behind GetKeySymbolGroups are both made from the lists, so they cannot drift apart.
// Constants are kSym followed by the words of the text.
#include <span>

#include "core/text/Symbol.h"

// Application shell: project settings and user preferences.
#define KV_KEY_SYMBOLS_APPLICATION(X) \
    X(kSymSaveGameFile, "Save Game File") \
    X(kSymSaveGameIcon, "Save Game Icon") \
    X(kSymSaveGameTitle, "Save Game Title") \
    X(kSymSaveGameSubtitle, "Save Game Subtitle") \
    X(kSymSaveGameDescription, "Save Game Description") \
    X(kSymSaveGameSize, "Save Game Size") \
    X(kSymRequireSignIn, "Require Sign In") \
    X(kSymResetTexture, "Reset Texture") \
    X(kSymGameLanguageDatabase, "Game Language Database") \
    X(kSymGameLanguage, "Game Language") \
    X(kSymSystemLanguage, "System Language") \
    X(kSymDefaultGameLogicProperties, "Default Game Logic Properties") \
    X(kSymEngineScript, "Engine Script") \
    X(kSymLUASystemFile, "LUA System File") \
    X(kSymEnableSubtitles, "Enable Subtitles") \
    X(kSymEnableCallbacksForUnchangedKeySets, "Enable Callbacks For Unchanged Key Sets") \
    X(kSymLangRespectVolumeContribution, "Lang Respect Volume Contribution") \
    X(kSymFixRecursiveAnimationContributionSetToFalseBeforeHarrowmere, "Fix Recursive Animation Contribution (set to false before Harrowmere)") \
    X(kSymMirrorNonSkeletalAnimations, "Mirror Non-skeletal Animations") \
    X(kSymUseSimplifiedLocationInfoBlending, "Use Simplified LocationInfo Blending") \
    X(kSymProjectName, "Project Name") \
    X(kSymUseAgentMetatables, "Use Agent Metatables") \
    X(kSymVolumeMaster, "Volume Master") \
    X(kSymVolumeMusic, "Volume Music") \
    X(kSymVolumeSound, "Volume Sound") \
    X(kSymVolumeVoice, "Volume Voice") \
    X(kSymMuteVoices, "Mute Voices") \
    X(kSymVolumeAmbient, "Volume Ambient") \
    X(kSymAudioMixMaster, "Audio Mix Master") \
    X(kSymAudioMixMusic, "Audio Mix Music") \
    X(kSymAudioMixSound, "Audio Mix Sound") \
    X(kSymAudioMixVoice, "Audio Mix Voice") \
    X(kSymAudioMixAmbient, "Audio Mix Ambient") \
    X(kSymTimedTextMinSeconds, "Timed Text Min Seconds") \
    X(kSymTimedTextSecondsPerLetter, "Timed Text Seconds Per Letter") \
    X(kSymUsageOS, "Usage OS") \
    X(kSymUsageCPU, "Usage CPU") \
    X(kSymUsageGPU, "Usage GPU") \
    X(kSymUsageDeviceType, "Usage Device Type") \
    X(kSymUsageDeviceModel, "Usage Device Model") \
    X(kSymUsageDeviceName, "Usage Device Name") \
    X(kSymUsageLaunchCount, "Usage Launch Count") \
    X(kSymUsageShutdownCount, "Usage Shutdown Count") \
    X(kSymUsageSessionExecutionTime, "Usage Session Execution Time") \
    X(kSymUsageTotalExecutionTime, "Usage Total Execution Time") \
    X(kSymWindowed, "Windowed") \
    X(kSymChoreAgentGroupFilterIncludesNonskeleton, "Chore Agent Group Filter Includes Nonskeleton") \
    X(kSymHLSSource, "HLS - Source") \
    X(kSymHLSWidth, "HLS - Width") \
    X(kSymHLSHeight, "HLS - Height") \
    X(kSymHLSPause, "HLS - Pause") \
    X(kSymHLSVolume, "HLS - Volume") \
    X(kSymDialogDebuggingMode, "Dialog Debugging Mode") \
    X(kSymEnableDialogSystem20, "Enable Dialog System 2.0")

// Scenes and agents.
#define KV_KEY_SYMBOLS_SCENE(X) \
    X(kSymExtentsMin, "Extents Min") \
    X(kSymExtentsMax, "Extents Max") \
    X(kSymSelectionColor, "Selection Color") \
    X(kSymGameSelectable, "Game Selectable") \
    X(kSymSelectableForceDraw, "Selectable force draw") \
    X(kSymSceneStartPosition, "Scene: Start Position") \
    X(kSymSceneStartQuaterion, "Scene: Start Quaterion") \
    X(kSymSceneStartVisibility, "Scene: Start Visibility") \
    X(kSymSceneTransient, "Scene: Transient") \
    X(kSymSceneAttached, "Scene: Attached") \
    X(kSymSceneAttachAgent, "Scene: Attach Agent") \
    X(kSymSceneAttachNode, "Scene: Attach Node") \
    X(kSymSceneQualitySettings, "Scene: Quality Settings") \
    X(kSymSceneLocationInfo, "Scene: Location Info") \
    X(kSymLegacyChoreCameraLayers, "Legacy Chore Camera Layers") \
    X(kSymEnablePathToScriptEnforced, "Enable Path To (script-enforced)") \
    X(kSymEnablePathing, "Enable Pathing") \
    X(kSymDistanceTraveled, "Distance Traveled") \
    X(kSymMaxPathLength, "Max Path Length") \
    X(kSymWalkRadius, "Walk Radius") \
    X(kSymUseDirection, "Use Direction") \
    X(kSymDepthOfFieldFar, "Depth of Field - Far") \
    X(kSymDepthOfFieldNear, "Depth of Field - Near") \
    X(kSymDepthOfFieldFallOffFar, "Depth of Field Fall Off - Far") \
    X(kSymDepthOfFieldFallOffNear, "Depth of Field Fall Off - Near") \
    X(kSymDepthOfFieldMaxFar, "Depth of Field Max - Far") \
    X(kSymDepthOfFieldMaxNear, "Depth of Field Max - Near") \
    X(kSymClipPlaneNear, "Clip Plane - Near") \
    X(kSymClipPlaneFar, "Clip Plane - Far")

// Walking, look-at, skeletons and inverse kinematics.
#define KV_KEY_SYMBOLS_WALKING(X) \
    X(kSymWalkAnimationAutoActLookat, "Walk Animation - Auto Act Lookat") \
    X(kSymWalkAnimationEyes, "Walk Animation - Eyes") \
    X(kSymWalkAnimationIdle, "Walk Animation - Idle") \
    X(kSymWalkAnimationIdleFace, "Walk Animation - Idle Face") \
    X(kSymWalkAnimationForward, "Walk Animation - Forward") \
    X(kSymWalkAnimationBlendAnimations, "Walk Animation - Blend Animations") \
    X(kSymWalkAnimationFadeInTime, "Walk Animation - Fade In Time") \
    X(kSymWalkAnimationFadeOutTime, "Walk Animation - Fade Out Time") \
    X(kSymWalkAnimationAnimationSet, "Walk Animation - Animation Set") \
    X(kSymLookAtTargetNodeName, "Look-at Target Node Name") \
    X(kSymLookAtTargetNodePosition, "Look-at Target Node Position") \
    X(kSymLookAtTargetNodeOffset, "Look-at Target Node Offset") \
    X(kSymWalkAnimatorWalkBoxes, "Walk Animator - Walk Boxes") \
    X(kSymShadowProperties, "Shadow Properties") \
    X(kSymTurnDampen, "Turn Dampen") \
    X(kSymLookAtActive, "Look-at Active") \
    X(kSymLookAtBufferAngle, "Look-at Buffer Angle") \
    X(kSymLookAtFadeTime, "Look-at Fade Time") \
    X(kSymIdleScaleRange, "Idle Scale Range") \
    X(kSymIdleForceStart, "Idle Force Start") \
    X(kSymTalking, "Talking") \
    X(kSymTalkingIdle, "Talking Idle") \
    X(kSymEyeLookAtProperties, "Eye Look-At Properties") \
    X(kSymEyeLookAtChildProperties, "Eye Look-At Child Properties") \
    X(kSymEyeLookAtPosition, "Eye Look-At Position") \
    X(kSymUseForwardScaleMinClamp, "Use Forward Scale Min Clamp") \
    X(kSymForwardScaleMinClamp, "Forward Scale Min Clamp") \
    X(kSymWalkSpeedScale, "Walk Speed Scale") \
    X(kSymWalkAnimatorEnabled, "Walk Animator - Enabled") \
    X(kSymWalkAnimatorMaxWalkSpeed, "Walk Animator - Max Walk Speed") \
    X(kSymSkeletonBody, "Skeleton Body") \
    X(kSymSkeletonFace, "Skeleton Face") \
    X(kSymIdleAgentRemap, "Idle Agent Remap") \
    X(kSymLocomotionBlendGraphManager, "Locomotion Blend Graph Manager") \
    X(kSymWalkAnimatorForwardVelocity, "Walk Animator - Forward Velocity") \
    X(kSymWalkAnimatorDesiredForwardVelocity, "Walk Animator - Desired Forward Velocity") \
    X(kSymWalkAnimatorLateralVelocity, "Walk Animator - Lateral Velocity") \
    X(kSymWalkAnimatorAngularVelocity, "Walk Animator - Angular Velocity") \
    X(kSymWalkAnimatorForwardDistance, "Walk Animator - Forward Distance") \
    X(kSymWalkAnimatorAngularDistance, "Walk Animator - Angular Distance") \
    X(kSymWalkAnimatorAnimationDrivenMovement, "Walk Animator - Animation Driven Movement") \
    X(kSymWalkAnimatorWalkSpeed, "Walk Animator - WalkSpeed") \
    X(kSymWalkAnimatorMaxAngularVelocity, "Walk Animator - Max Angular Velocity") \
    X(kSymWalkAnimator2ManualSteering, "Walk Animator 2 - Manual Steering") \
    X(kSymWalkAnimator2FadeInTime, "Walk Animator 2 - Fade In Time") \
    X(kSymWalkAnimator2FadeOutTime, "Walk Animator 2 - Fade Out Time") \
    X(kSymWalkAnimator2MaxManualSteeringAngularVelocity, "Walk Animator 2 - Max Manual Steering Angular Velocity") \
    X(kSymWalkAnimator2MinManualSteeringAngularVelocity, "Walk Animator 2 - Min Manual Steering Angular Velocity") \
    X(kSymTalkingIdleTransitionTime, "Talking Idle Transition Time") \
    X(kSymAbsoluteNode, "absoluteNode") \
    X(kSymRelativeNode, "relativeNode") \
    X(kSymPathDistanceNode, "pathDistanceNode") \
    X(kSymRenderShareSkeletonWithAgent, "Render Share Skeleton With Agent") \
    X(kSymSkeletonInstance, "Skeleton Instance") \
    X(kSymSkeletonFile, "Skeleton File") \
    X(kSymSkeletonUseProceduralJointCorners, "Skeleton Use Procedural Joint Corners") \
    X(kSymSkeletonArmWidth, "Skeleton Arm Width") \
    X(kSymSkeletonLegWidth, "Skeleton Leg Width") \
    X(kSymUseAnimationConstraints, " Use Animation Constraints ") \
    X(kSymTargetNode, "Target Node") \
    X(kSymChainLength, "Chain Length") \
    X(kSymMatchRotation, "Match Rotation") \
    X(kSymDefault, "default") \
    X(kSymAttachAgent, "Attach Agent") \
    X(kSymAttachNode, "Attach Node")

// Chores and the navigation camera.
#define KV_KEY_SYMBOLS_CHORE(X) \
    X(kSymNavCamMode, "NavCam - Mode") \
    X(kSymNavCamHomePosition, "NavCam - Home Position") \
    X(kSymNavCamTriggerHorizontalPercentage, "NavCam - Trigger Horizontal Percentage") \
    X(kSymNavCamTriggerVerticalPercentage, "NavCam - Trigger Vertical Percentage") \
    X(kSymNavCamTargetAgent, "NavCam - Target Agent") \
    X(kSymNavCamTargetAgentNode, "NavCam - Target Agent Node") \
    X(kSymNavCamTargetOffset, "NavCam - Target Offset") \
    X(kSymNavCamOrbitOffset, "NavCam - Orbit Offset") \
    X(kSymNavCamOrbitMin, "NavCam - Orbit Min") \
    X(kSymNavCamOrbitMax, "NavCam - Orbit Max") \
    X(kSymNavCamAnimation, "NavCam - Animation") \
    X(kSymNavCamAnimationTime, "NavCam - Animation Time") \
    X(kSymNavCamAnimationMinTime, "NavCam - Animation Min Time") \
    X(kSymNavCamAnimationMaxTime, "NavCam - Animation Max Time") \
    X(kSymNavCamDampen, "NavCam - Dampen") \
    X(kSymNavCamLocked, "NavCam - Locked") \
    X(kSymNavCamInterestingAgents, "NavCam - Interesting Agents") \
    X(kSymNavCamResetOnActivate, "NavCam - Reset on Activate") \
    X(kSymNavCamOrbitRelative, "NavCam - Orbit Relative") \
    X(kSymNavCamDynamicConversationReferenceAgent, "NavCam - Dynamic Conversation Reference Agent") \
    X(kSymNavCamDynamicConversationDistance, "NavCam - Dynamic Conversation Distance") \
    X(kSymNavCamAlwaysActive, "NavCam - Always Active") \
    X(kSymCreateChore, "Create Chore") \
    X(kSymChoreAgentNameRemap, "Chore- Agent Name Remap") \
    X(kSymTransitionMapMap, "Transition Map- Map") \
    X(kSymTime, "time") \
    X(kSymContribution, "contribution") \
    X(kSymAdditive, "additive") \
    X(kSymChoreResourceTargetedBlockingAgentNames, "Chore Resource- Targeted Blocking Agent Names") \
    X(kSymChoreResourceEnabledRule, "Chore Resource- Enabled Rule") \
    X(kSymChoreResourcePropertyClipResourceFilter, "Chore Resource Property- Clip Resource Filter")

// Acting and style idles.
#define KV_KEY_SYMBOLS_ACTING(X) \
    X(kSymStyleIdlesOn, "Style Idles On") \
    X(kSymStyleBaseIdle, "Style Base Idle") \
    X(kSymStyleIdle, "Style Idle") \
    X(kSymStyleGuide, "Style Guide") \
    X(kSymStyleGuide2, "Style Guide2") \
    X(kSymStyleIdle2, "Style Idle2") \
    X(kSymStyleGuide3, "Style Guide3") \
    X(kSymStyleIdle3, "Style Idle3") \
    X(kSymStyleGuide4, "Style Guide4") \
    X(kSymStyleIdle4, "Style Idle4") \
    X(kSymStyleGuide5, "Style Guide5") \
    X(kSymStyleIdle5, "Style Idle5") \
    X(kSymStyleIdleProps1, "Style Idle Props 1") \
    X(kSymStyleIdleProps2, "Style Idle Props 2") \
    X(kSymStyleIdleProps3, "Style Idle Props 3") \
    X(kSymStyleIdleProps4, "Style Idle Props 4") \
    X(kSymStyleIdleProps5, "Style Idle Props 5") \
    X(kSymUserIdle1, "User Idle 1") \
    X(kSymUserIdle2, "User Idle 2") \
    X(kSymUserIdle3, "User Idle 3") \
    X(kSymUserIdle4, "User Idle 4") \
    X(kSymUserIdle5, "User Idle 5") \
    X(kSymProceduralLookAtBasePriority, "Procedural Look At Base Priority") \
    X(kSymProceduralLookPriorityIncrement, "Procedural Look Priority Increment") \
    X(kSymProceduralLookAtFadeTime, "Procedural Look At Fade Time") \
    X(kSymProjectGeneratesProceduralLookAtTargets, "Project Generates Procedural Look At Targets") \
    X(kSymNoMoverDataInIdles, "No Mover Data in Idles") \
    X(kSymAutoActedAnimationFadeTimeDefault, "Auto-acted Animation Fade Time Default") \
    X(kSymProceduralLookAtStrength, "Procedural Look At Strength") \
    X(kSymAutoActedAnimationPreDelayDefault, "Auto-acted Animation Pre-delay Default") \
    X(kSymAutoActedAnimationPostDelayDefault, "Auto-acted Animation Post-delay Default") \
    X(kSymAutoActedAnimationPriorityDefault, "Auto-acted Animation Priority Default") \
    X(kSymAutoActedAnimationBlendingDefault, "Auto-acted Animation Blending Default") \
    X(kSymAutoActedAnimationScaleRangeDefault, "Auto-acted Animation Scale Range Default") \
    X(kSymAutoActedContributionScaleRangeDefault, "Auto-acted Contribution Scale Range Default") \
    X(kSymActingCommandPauseDefaultLength, "Acting-Command Pause Default Length") \
    X(kSymDefaultMinDelayForFirstTalkingGesture, "Default min delay for first talking gesture") \
    X(kSymDefaultMinDelayForFirstListeningGesture, "Default min delay for first listening gesture") \
    X(kSymDefaultMinDelayForFirstAlwaysGesture, "Default min delay for first always gesture") \
    X(kSymDefaultMaxDelayForFirstTalkingGesture, "Default max delay for first talking gesture") \
    X(kSymDefaultMaxDelayForFirstListeningGesture, "Default max delay for first listening gesture") \
    X(kSymDefaultMaxDelayForFirstAlwaysGesture, "Default max delay for first always gesture") \
    X(kSymValidateEmbeddedCommandsOnEntry, "Validate embedded commands on entry") \
    X(kSymStyleIdleTransitionTime, "Style Idle Transition Time") \
    X(kSymStyleIdleTransitionInTimeOverride, "Style Idle Transition In Time Override") \
    X(kSymStyleIdleTransitionOutTimeOverride, "Style Idle Transition Out Time Override") \
    X(kSymStyleBaseIdleTransitionTime, "Style Base Idle Transition Time") \
    X(kSymValidateVoiceBeforeAutoActing, "Validate Voice before Auto-acting") \
    X(kSymUseNewAutoActing, "Use New Auto Acting") \
    X(kSymDisplayDebugLookatData, "Display Debug Lookat Data") \
    X(kSymSetDefaultIntensity, "Set Default Intensity") \
    X(kSymSetDefaultAccentTags, "Set Default Accent Tags") \
    X(kSymFixPopInAdditiveIdleTransitions, "Fix Pop In Additive Idle Transitions") \
    X(kSymPriority, "Priority") \
    X(kSymFadeTime, "Fade Time") \
    X(kSymPreDelay, "Pre-Delay") \
    X(kSymPostDelay, "Post-Delay") \
    X(kSymBlending, "Blending") \
    X(kSymResourceGroups, "Resource Groups") \
    X(kSymActTuningPlayAnimOrChoreStartOffsetRange, "Act Tuning Play Anim Or Chore- Start Offset Range") \
    X(kSymScaleRange, "Scale Range") \
    X(kSymContributionRange, "Contribution Range") \
    X(kSymActTuningPlayAnimOrChoreIntensityContributionMultiplierRange, "Act Tuning Play Anim Or Chore- Intensity- Contribution Multiplier Range") \
    X(kSymActTuningPlayAnimOrChoreIntensityScaleMultiplierRange, "Act Tuning Play Anim Or Chore- Intensity- Scale Multiplier Range") \
    X(kSymActTuningPlayAnimOrChoreIntensityTimeBetweenActionsMultiplierRange, "Act Tuning Play Anim Or Chore- Intensity- Time Between Actions Multiplier Range") \
    X(kSymActTuningPlayAnimOrChoreIntensityValidityRange, "Act Tuning Play Anim Or Chore- Intensity- Validity Range") \
    X(kSymAnimatedLookatsActive, "Animated Lookats Active") \
    X(kSymLegacyEnableTargetedBlockingOnAttachments, "Legacy- Enable Targeted Blocking on Attachments") \
    X(kSymExecutionCount, "Execution Count") \
    X(kSymUseNewStyleIdles, "Use New Style Idles") \
    X(kSymStyleIdleBaseTransitionTime, "Style Idle Base Transition Time") \
    X(kSymStyleIdleMoodIdle, "Style Idle- Mood Idle") \
    X(kSymStyleIdleTalkingIdle, "Style Idle- Talking Idle") \
    X(kSymStyleIdleMumblemouth, "Style Idle- Mumblemouth") \
    X(kSymStyleIdleTransitionKind, "Style Idle- Transition Kind") \
    X(kSymStyleIdleTransitionTimeOverride, "Style Idle- Transition Time Override") \
    X(kSymStyleIdleTransitionMap, "Style Idle- Transition Map")

// Rendering, meshes, materials and overlays.
#define KV_KEY_SYMBOLS_RENDER(X) \
    X(kSymD3DMesh, "D3D Mesh") \
    X(kSymD3DMeshList, "D3D Mesh List") \
    X(kSymCameraFacing, "Camera Facing") \
    X(kSymCameraFacingType, "Camera Facing Type") \
    X(kSymRenderGlobalScale, "Render Global Scale") \
    X(kSymRenderAxisScale, "Render Axis Scale") \
    X(kSymRenderLayer, "Render Layer") \
    X(kSymRenderDepthTest, "Render Depth Test") \
    X(kSymRenderDepthWrite, "Render Depth Write") \
    X(kSymRenderDepthWriteAlpha, "Render Depth Write Alpha") \
    X(kSymRender3DAlpha, "Render 3D Alpha") \
    X(kSymRenderTextureOverrides, "Render Texture Overrides") \
    X(kSymRenderLightingGroups, "Render Lighting Groups") \
    X(kSymRenderShadowCastGroup, "Render Shadow Cast Group") \
    X(kSymRenderShadowReceiveGroup, "Render Shadow Receive Group") \
    X(kSymRenderConstantAlpha, "Render Constant Alpha") \
    X(kSymRenderConstantAlphaMultiply, "Render Constant Alpha Multiply") \
    X(kSymRenderColorWrite, "Render Color Write") \
    X(kSymRenderForceAsAlpha, "Render Force As Alpha") \
    X(kSymRenderDepthTestFunction, "Render Depth Test Function") \
    X(kSymRenderCull, "Render Cull") \
    X(kSymCastShadow, "Cast Shadow") \
    X(kSymReceiveShadows, "Receive Shadows") \
    X(kSymReceiveShadowsDecal, "Receive Shadows Decal") \
    X(kSymReceiveShadowsDoublesided, "Receive Shadows Doublesided") \
    X(kSymReceiveShadowIntensity, "Receive Shadow Intensity") \
    X(kSymFogOverrideSettings, "Fog Override settings") \
    X(kSymFogMeshEnabled, "Fog Mesh Enabled") \
    X(kSymFogMeshColor, "Fog Mesh Color") \
    X(kSymFogMeshNearPlane, "Fog Mesh Near Plane") \
    X(kSymFogMeshFarPlane, "Fog Mesh Far Plane") \
    X(kSymRenderFXColorEnabled, "Render FX Color Enabled") \
    X(kSymMotionBlurEnabled, "Motion Blur Enabled") \
    X(kSymRenderEmissionColor, "Render Emission Color") \
    X(kSymRenderColorCorrection, "Render Color Correction") \
    X(kSymRenderAmbientOcclusionLightmap, "Render Ambient Occlusion Lightmap") \
    X(kSymRenderStatic, "Render Static") \
    X(kSymRenderMaskTest, "Render Mask Test") \
    X(kSymRenderMaskWrite, "Render Mask Write") \
    X(kSymRenderDisableLightBake, "Render Disable Light Bake") \
    X(kSymRenderBrushScale, "Render Brush Scale") \
    X(kSymRenderBrushNearDetailBias, "Render Brush Near Detail Bias") \
    X(kSymRenderBrushFarDetailBias, "Render Brush Far Detail Bias") \
    X(kSymRenderBrushScaleByVertex, "Render Brush Scale By Vertex") \
    X(kSymRenderBrushForceEnable, "Render Brush Force Enable") \
    X(kSymRenderRimBumpScale, "Render Rim Bump Scale") \
    X(kSymRenderLightEnvReflectionEnable, "Render LightEnv Reflection Enable") \
    X(kSymRenderLightEnvEnable, "Render LightEnv Enable") \
    X(kSymRenderLightEnvNode, "Render LightEnv Node") \
    X(kSymRenderAutoFocusEnable, "Render Auto Focus Enable") \
    X(kSymRenderLightEnvIntensity, "Render LightEnv Intensity") \
    X(kSymRenderLightEnvReflectionIntensity, "Render LightEnv Reflection Intensity") \
    X(kSymRenderToonOutline, "Render Toon Outline") \
    X(kSymOverrideToonOutlineColor, "Override Toon Outline Color") \
    X(kSymToonOutlineColor, "Toon Outline Color") \
    X(kSymForceWriteLinearDepth, "Force Write Linear Depth") \
    X(kSymRenderAfterPostEffects, "Render After Post-Effects") \
    X(kSymRenderMaterialTime, "Render Material Time") \
    X(kSymRenderLODScale, "Render LOD Scale") \
    X(kSymRenderLODBias, "Render LOD Bias") \
    X(kSymRenderEnvLightGroup, "Render EnvLight Group") \
    X(kSymRenderEnvLightShadowCastGroups, "Render EnvLight Shadow Cast Groups") \
    X(kSymRenderEnvLightShadowCastEnable, "Render EnvLight Shadow Cast Enable") \
    X(kSymRenderCinLightRig, "Render CinLight Rig") \
    X(kSymRenderNPRLineFalloff, "Render NPR Line Falloff") \
    X(kSymRenderNPRLineBias, "Render NPR Line Bias") \
    X(kSymRenderNPRLineFalloffOverride, "Render NPR Line Falloff Override") \
    X(kSymRenderDiffuseColor, "Render Diffuse Color") \
    X(kSymRenderSceneLightmapData, "Render Scene Lightmap Data") \
    X(kSymRenderLightEnvBakeEnable, "Render LightEnv Bake Enable") \
    X(kSymRenderLightmapScale, "Render Lightmap Scale") \
    X(kSymRenderLightmapUVGeneration, "Render Lightmap UV Generation") \
    X(kSymOverlayPosition, "Overlay - Position") \
    X(kSymOverlayScaleX, "Overlay - ScaleX") \
    X(kSymOverlayScaleY, "Overlay - ScaleY") \
    X(kSymOverlayScale, "Overlay - Scale") \
    X(kSymOverlayRotation, "Overlay - Rotation") \
    X(kSymOverlayColor, "Overlay - Color") \
    X(kSymOverlayAlpha, "Overlay - Alpha") \
    X(kSymOverlayVisible, "Overlay - Visible") \
    X(kSymK3MaterialData, "__K3MaterialData__") \
    X(kSymMaterialLightGroupKey, "Material - Light Group Key") \
    X(kSymMaterialBlendMode, "Material - Blend Mode") \
    X(kSymMaterialVisible, "Material - Visible") \
    X(kSymMaterialLightModel, "Material - Light Model") \
    X(kSymMaterialNormalSpace, "Material - Normal Space") \
    X(kSymMaterialDoubleSided, "Material - Double Sided") \
    X(kSymMaterialDoubleSidedNormals, "Material - Double Sided Normals") \
    X(kSymMaterialLightRimEnable, "Material - Light Rim Enable") \
    X(kSymMaterialShadowCastEnable, "Material - Shadow Cast Enable") \
    X(kSymMaterialShadowReceiveEnable, "Material - Shadow Receive Enable") \
    X(kSymMaterialGlossExponent, "Material - Gloss Exponent") \
    X(kSymMaterialGlowIntensity, "Material - Glow Intensity") \
    X(kSymMaterialSpecularPower, "Material - Specular Power") \
    X(kSymMaterialOutlineColor, "Material - Outline Color") \
    X(kSymMaterialOutlineInvertColor, "Material - Outline Invert Color") \
    X(kSymMaterialOutlineZRange, "Material - Outline Z Range") \
    X(kSymMaterialToonTexture, "Material - Toon Texture") \
    X(kSymMaterialToonShades, "Material - Toon Shades") \
    X(kSymMaterialGenerateCreases, "Material - Generate Creases") \
    X(kSymMaterialGenerateBoundaries, "Material - Generate Boundaries") \
    X(kSymMaterialCreaseAngle, "Material - Crease Angle") \
    X(kSymMaterialGenerateSmooth, "Material - Generate Smooth") \
    X(kSymMaterialGenerateJagged, "Material - Generate Jagged") \
    X(kSymMaterialMinimumLineWidth, "Material - Minimum Line Width") \
    X(kSymMaterialMaximumLineWidth, "Material - Maximum Line Width") \
    X(kSymMaterialLineWidthFromLighting, "Material - Line Width From Lighting") \
    X(kSymMaterialLineWidthLightingType, "Material - Line Width Lighting Type") \
    X(kSymMaterialLineWidthLightId, "Material - Line Width Light Id") \
    X(kSymMaterialLinePatternRepeat, "Material - Line Pattern Repeat") \
    X(kSymMaterialLitLineBias, "Material - Lit Line Bias") \
    X(kSymMaterialLitLineScale, "Material - Lit Line Scale") \
    X(kSymMaterialConformNormal, "Material - Conform Normal") \
    X(kSymMaterialLightmapCellColor0, "Material - Lightmap Cell Color 0") \
    X(kSymMaterialLightmapCellColor1, "Material - Lightmap Cell Color 1") \
    X(kSymMaterialLightmapCellColor2, "Material - Lightmap Cell Color 2") \
    X(kSymMaterialLightmapCellColor3, "Material - Lightmap Cell Color 3") \
    X(kSymMaterialLightmapQuantize, "Material - Lightmap Quantize") \
    X(kSymMaterialCellbandIntensityScale, "Material - Cellband Intensity Scale") \
    X(kSymMaterialLightIntensityScale, "Material - Light Intensity Scale") \
    X(kSymMaterialLineFalloffOverrides, "Material - Line Falloff Overrides") \
    X(kSymMaterialLineAlphaFalloffOverrides, "Material - Line Alpha Falloff Overrides") \
    X(kSymMaterialDrawHiddenLines, "Material - Draw Hidden Lines") \
    X(kSymMaterialForceLinearCullsLines, "Material - Force Linear Culls Lines") \
    X(kSymMaterialSmoothLinesFromArtistNormal, "Material - Smooth Lines From Artist Normal") \
    X(kSymMaterialSmoothJaggedCreaseAngle, "Material - Smooth/Jagged Crease Angle") \
    X(kSymMaterialHorizonFade, "Material - Horizon Fade")

// Lighting and environments.
#define KV_KEY_SYMBOLS_LIGHTING(X) \
    X(kSymLightEnvInternalData, "LightEnv - Internal Data") \
    X(kSymEmptyInParentheses, " (empty)") \
    X(kSymViewportOrigin, "Viewport Origin") \
    X(kSymViewportSize, "Viewport Size") \
    X(kSymViewportCamera, "Viewport Camera") \
    X(kSymViewportRelative, "Viewport Relative") \
    X(kSymK3LightEnvInternalData, "__K3LightEnvInternalData__") \
    X(kSymEnvLightType, "EnvLight - Type") \
    X(kSymEnvLightMobility, "EnvLight - Mobility") \
    X(kSymEnvLightColor, "EnvLight - Color") \
    X(kSymEnvLightIntensity, "EnvLight - Intensity") \
    X(kSymEnvLightIntensityDimmer, "EnvLight - Intensity Dimmer") \
    X(kSymEnvLightIntensitySpecular, "EnvLight - Intensity Specular") \
    X(kSymEnvLightIntensityDiffuse, "EnvLight - Intensity Diffuse") \
    X(kSymEnvLightNPRBanding, "EnvLight - NPR Banding") \
    X(kSymEnvLightNPRBandThresholds, "EnvLight - NPR Band Thresholds") \
    X(kSymEnvLightRadius, "EnvLight - Radius") \
    X(kSymEnvLightWrap, "EnvLight - Wrap") \
    X(kSymEnvLightOpacity, "EnvLight - Opacity") \
    X(kSymEnvLightPriority, "EnvLight - Priority") \
    X(kSymEnvLightDistanceFalloff, "EnvLight - Distance Falloff") \
    X(kSymEnvLightSpotAngleInner, "EnvLight - Spot Angle Inner") \
    X(kSymEnvLightSpotAngleOuter, "EnvLight - Spot Angle Outer") \
    X(kSymEnvLightShadowType, "EnvLight - Shadow Type") \
    X(kSymEnvLightShadowQuality, "EnvLight - Shadow Quality") \
    X(kSymEnvLightShadowSoftness, "EnvLight - Shadow Softness") \
    X(kSymEnvLightShadowNearClip, "EnvLight - Shadow Near Clip") \
    X(kSymEnvLightShadowDepthBias, "EnvLight - Shadow Depth Bias") \
    X(kSymEnvLightShadowGobo, "EnvLight - Shadow Gobo") \
    X(kSymEnvLightGroups, "EnvLight - Groups") \
    X(kSymEnvLightEnabled, "EnvLight - Enabled") \
    X(kSymEnvLightEnabledGroup, "EnvLight - Enabled Group") \
    X(kSymEnvLightLODActive, "EnvLight - LOD Active") \
    X(kSymEnvLightLODBehavior, "EnvLight - LOD Behavior") \
    X(kSymEnvEnabled, "Env - Enabled") \
    X(kSymEnvPriority, "Env - Priority") \
    X(kSymEnvFogEnabled, "Env - Fog Enabled") \
    X(kSymEnvFogKeyLightEnabled, "Env - Fog KeyLight Enabled") \
    X(kSymEnvFogKeyLightOverrideColor, "Env - Fog KeyLight Override Color") \
    X(kSymEnvFogColor, "Env - Fog Color") \
    X(kSymEnvFogMaxOpacity, "Env - Fog Max Opacity") \
    X(kSymEnvFogStartDistance, "Env - Fog Start Distance") \
    X(kSymEnvFogHeight, "Env - Fog Height") \
    X(kSymEnvFogHeightFalloff, "Env - Fog Height Falloff") \
    X(kSymEnvFogDensity, "Env - Fog Density") \
    X(kSymEnvFogKeyLightPower, "Env - Fog KeyLight Power") \
    X(kSymEnvFogKeyLightColor, "Env - Fog KeyLight Color") \
    X(kSymEnvFogKeyLightIntensity, "Env - Fog KeyLight Intensity") \
    X(kSymEnvFogKeyLightStartDistance, "Env - Fog KeyLight Start Distance") \
    X(kSymEnvGroups, "Env - Groups") \
    X(kSymCinLightColor, "CinLight - Color") \
    X(kSymCinLightIntensity, "CinLight - Intensity") \
    X(kSymCinLightDimmer, "CinLight - Dimmer") \
    X(kSymCinLightIntensityDiffuse, "CinLight - Intensity Diffuse") \
    X(kSymCinLightIntensitySpecular, "CinLight - Intensity Specular") \
    X(kSymCinLightNPRBanding, "CinLight - NPR Banding") \
    X(kSymCinLightNPRBandThresholds, "CinLight - NPR Band Thresholds") \
    X(kSymCinLightShadowIntensity, "CinLight - Shadow Intensity") \
    X(kSymCinLightOpacity, "CinLight - Opacity") \
    X(kSymCinLightWrap, "CinLight - Wrap") \
    X(kSymCinLightEnabled, "CinLight - Enabled") \
    X(kSymCinRigLightAgentKey, "CinRig - Light Agent Key") \
    X(kSymCinRigLightAgentFill, "CinRig - Light Agent Fill") \
    X(kSymCinRigLightAgentRim, "CinRig - Light Agent Rim") \
    X(kSymCinRigIntensityEnvLight, "CinRig - Intensity EnvLight") \
    X(kSymCinRigIntensityCinLight, "CinRig - Intensity CinLight") \
    X(kSymCinRigShadowEnable, "CinRig - Shadow Enable") \
    X(kSymCinRigShadowMaxDistance, "CinRig - Shadow Max Distance") \
    X(kSymCinRigShadowSoftness, "CinRig - Shadow Softness")

// Visual effects.
#define KV_KEY_SYMBOLS_EFFECTS(X) \
    X(kSymVFXProperties, "VFX Properties") \
    X(kSymVFXPropertiesIndex, "VFX Properties Index") \
    X(kSymVFXGroupProperties, "VFX Group Properties") \
    X(kSymVFXGroupPropertiesIndex, "VFX Group Properties Index") \
    X(kSymEnableType, "Enable Type") \
    X(kSymEmittersTriggerEnable, "Emitters - Trigger Enable") \
    X(kSymSpawnAutomatic, "Spawn - Automatic") \
    X(kSymEmittersEnabled, "Emitters - Enabled") \
    X(kSymEmittersAttachToCamera, "Emitters - Attach to Camera") \
    X(kSymEmittersSpawnDelay, "Emitters - Spawn Delay") \
    X(kSymSpawnDelay, "Spawn - Delay") \
    X(kSymSpawnDelayRandomScale, "Spawn - Delay Random Scale") \
    X(kSymEmittersSpawnVolumeOffset, "Emitters - Spawn Volume Offset") \
    X(kSymEmittersLocalPosition, "Emitters - Local Position") \
    X(kSymEmittersLocalRotation, "Emitters - Local Rotation") \
    X(kSymEmittersLocalSpace, "Emitters - Local Space") \
    X(kSymEmittersInheritAgentScale, "Emitters - Inherit Agent Scale") \
    X(kSymEmittersRenderDepthTest, "Emitters - Render Depth Test") \
    X(kSymEmittersSoftDepthTest, "Emitters - Soft Depth Test") \
    X(kSymEmittersRenderLayer, "Emitters - Render Layer") \
    X(kSymEmittersMaxParticles, "Emitters - Max Particles") \
    X(kSymEmittersEffectScale, "Emitters - Effect Scale") \
    X(kSymEmittersEffectScaleRand, "Emitters - Effect Scale Rand") \
    X(kSymEmittersTimeScale, "Emitters - Time Scale") \
    X(kSymEmittersTeleportThreshold, "Emitters - Teleport Threshold") \
    X(kSymEmittersFadeNearStart, "Emitters - Fade Near Start") \
    X(kSymEmittersFadeNearEnd, "Emitters - Fade Near End") \
    X(kSymEmittersFadeFarStart, "Emitters - Fade Far Start") \
    X(kSymEmittersFadeFarEnd, "Emitters - Fade Far End") \
    X(kSymEmittersSpawnBurstDuration, "Emitters - Spawn Burst Duration") \
    X(kSymEmittersGlobalAlpha, "Emitters - Global Alpha") \
    X(kSymEmittersGlobalSpeedWeight, "Emitters - Global Speed Weight") \
    X(kSymEmittersGlobalTint, "Emitters - Global Tint") \
    X(kSymEmittersAttachmentNode, "Emitters - Attachment Node") \
    X(kSymEmittersTargetAgent, "Emitters - Target Agent") \
    X(kSymEmittersParticleGroup, "Emitters - Particle Group") \
    X(kSymEmittersLightingGroup, "Emitters - Lighting Group") \
    X(kSymEmittersEnvLightGroup, "Emitters - EnvLight Group") \
    X(kSymEmittersLightingEnable, "Emitters - Lighting Enable") \
    X(kSymEmittersPreRoll, "Emitters - Pre Roll") \
    X(kSymEmittersForceLinearDepthWrite, "Emitters - Force Linear Depth Write") \
    X(kSymAffectorGroups, "Affector - Groups") \
    X(kSymAffectorEnabled, "Affector - Enabled") \
    X(kSymAffectorType, "Affector - Type") \
    X(kSymForceStrength, "Force - Strength") \
    X(kSymAttractorStrength, "Attractor - Strength") \
    X(kSymAttractorLifeDrain, "Attractor - Life Drain") \
    X(kSymAttractorMaxDistance, "Attractor - Max Distance") \
    X(kSymKillVolumeExtents, "KillVolume - Extents") \
    X(kSymKillVolumeKillInside, "KillVolume - Kill Inside") \
    X(kSymColliderBounce, "Collider - Bounce") \
    X(kSymColliderLifeDrain, "Collider - Life Drain") \
    X(kSymColliderSize, "Collider - Size") \
    X(kSymEmitterEnabled, "Emitter - Enabled") \
    X(kSymEmitterAttachToCamera, "Emitter - Attach to Camera") \
    X(kSymEmitterKillParticlesOnDisable, "Emitter - Kill Particles on disable") \
    X(kSymEmitterLocalSpace, "Emitter - Local Space") \
    X(kSymEmitterFog, "Emitter - Fog") \
    X(kSymEmitterInheritAgentScale, "Emitter - Inherit Agent Scale") \
    X(kSymEmitterInheritAgentRotation, "Emitter - Inherit Agent Rotation") \
    X(kSymEmitterEffectScale, "Emitter - Effect Scale") \
    X(kSymEmitterAlphaRef, "Emitter - Alpha Ref") \
    X(kSymEmitterRenderDepthTest, "Emitter - Render Depth Test") \
    X(kSymEmitterForceUniqueBucket, "Emitter - Force Unique Bucket") \
    X(kSymEmitterRespawnDelay, "Emitter - Respawn Delay") \
    X(kSymEmitterRespawnDelayRandomScale, "Emitter - Respawn Delay Random Scale") \
    X(kSymEmitterSpawnRate, "Emitter - Spawn Rate") \
    X(kSymEmitterSpawnRateScaleMin, "Emitter - Spawn Rate Scale Min") \
    X(kSymEmitterSpawnRateScaleMax, "Emitter - Spawn Rate Scale Max") \
    X(kSymEmitterSpawnDelay, "Emitter - Spawn Delay") \
    X(kSymEmitterSpawnDistance, "Emitter - Spawn Distance") \
    X(kSymEmitterMaxParticles, "Emitter - Max Particles") \
    X(kSymEmitterStripSubDivisons, "Emitter - Strip Sub-divisons") \
    X(kSymEmitterStripUVTileByDistance, "Emitter - Strip UV Tile by Distance") \
    X(kSymEmitterTexcoordAnimU, "Emitter - Texcoord Anim U") \
    X(kSymEmitterTargetRenderLerp, "Emitter - Target Render Lerp") \
    X(kSymEmitterStripEndClamp, "Emitter - Strip End Clamp") \
    X(kSymEmitterSpawnBurstDuration, "Emitter - Spawn Burst Duration") \
    X(kSymEmitterSpawnAngle, "Emitter - Spawn Angle") \
    X(kSymEmitterSpawnShape, "Emitter - Spawn Shape") \
    X(kSymEmitterSpawnExtentMin, "Emitter - Spawn Extent Min") \
    X(kSymEmitterSpawnExtentMax, "Emitter - Spawn Extent Max") \
    X(kSymEmitterSpawnVolumeSize, "Emitter - Spawn Volume Size") \
    X(kSymEmitterSpawnVolumeOffset, "Emitter - Spawn Volume Offset") \
    X(kSymEmitterSpawnVolumeSweep, "Emitter - Spawn Volume Sweep") \
    X(kSymEmitterSpawnVolumeTaper, "Emitter - Spawn Volume Taper") \
    X(kSymEmitterSpawnVolumeThickness, "Emitter - Spawn Volume Thickness") \
    X(kSymEmitterSpawnVolumeOrderRandomization, "Emitter - Spawn Volume Order Randomization") \
    X(kSymEmitterSpawnVolumeRandomization, "Emitter - Spawn Volume Randomization") \
    X(kSymEmitterSpawnDirectionFromPosition, "Emitter - Spawn Direction from Position") \
    X(kSymEmitterSpawnRandomizeInitial, "Emitter - Spawn Randomize Initial") \
    X(kSymEmitterSpawnEmitterInterpolation, "Emitter - Spawn Emitter Interpolation") \
    X(kSymEmitterMatrixRotationWeight, "Emitter - Matrix Rotation Weight") \
    X(kSymEmitterMatrixTetherSize, "Emitter - Matrix Tether Size") \
    X(kSymEmitterMatrixCameraPositionWeight, "Emitter - Matrix Camera Position Weight") \
    X(kSymEmitterLocalPosition, "Emitter - Local Position") \
    X(kSymEmitterLocalRotation, "Emitter - Local Rotation") \
    X(kSymEmitterGlobalAcceleration, "Emitter - Global Acceleration") \
    X(kSymEmitterGlobalSpeedWeight, "Emitter - Global Speed Weight") \
    X(kSymEmitterGlobalTint, "Emitter - Global Tint") \
    X(kSymEmitterTargetAgent, "Emitter - Target Agent") \
    X(kSymEmitterSpawnVolumeAgent, "Emitter - Spawn Volume Agent") \
    X(kSymEmitterAttachmentNode, "Emitter - Attachment Node") \
    X(kSymEmitterRenderLayer, "Emitter - Render Layer") \
    X(kSymEmitterAlphaMode, "Emitter - Alpha Mode") \
    X(kSymEmitterSortMode, "Emitter - Sort Mode") \
    X(kSymEmitterLightingGroup, "Emitter - Lighting Group") \
    X(kSymEmitterParticleGroup, "Emitter - Particle Group") \
    X(kSymEmitterLightingEnable, "Emitter - Lighting Enable") \
    X(kSymEmitterUseAgentVisibility, "Emitter - Use Agent Visibility") \
    X(kSymEmitterLowResolution, "Emitter - Low Resolution") \
    X(kSymEmitterSoftDepthTest, "Emitter - Soft Depth Test") \
    X(kSymEmitterFadeNearStart, "Emitter - Fade Near Start") \
    X(kSymEmitterFadeNearEnd, "Emitter - Fade Near End") \
    X(kSymEmitterFadeFarStart, "Emitter - Fade Far Start") \
    X(kSymEmitterFadeFarEnd, "Emitter - Fade Far End") \
    X(kSymEmitterPPScaleX, "Emitter - PP ScaleX") \
    X(kSymEmitterPPScaleY, "Emitter - PP ScaleY") \
    X(kSymEmitterPPScaleMin, "Emitter - PP Scale Min") \
    X(kSymEmitterPPScaleMax, "Emitter - PP Scale Max") \
    X(kSymEmitterPPScaleRandomization, "Emitter - PP Scale Randomization") \
    X(kSymEmitterPPScaleBySpeed, "Emitter - PP Scale By Speed") \
    X(kSymEmitterRenderRadiusBias, "Emitter - Render Radius Bias") \
    X(kSymEmitterPPSpeedMin, "Emitter - PP Speed Min") \
    X(kSymEmitterPPSpeedMax, "Emitter - PP Speed Max") \
    X(kSymEmitterPPLifespanMin, "Emitter - PP Lifespan Min") \
    X(kSymEmitterPPLifespanMax, "Emitter - PP Lifespan Max") \
    X(kSymEmitterPPRotationMin, "Emitter - PP Rotation Min") \
    X(kSymEmitterPPRotationMax, "Emitter - PP Rotation Max") \
    X(kSymEmitterPPRotationScalar, "Emitter - PP Rotation Scalar") \
    X(kSymEmitterPPRotationSpeedMin, "Emitter - PP Rotation Speed Min") \
    X(kSymEmitterPPRotationSpeedMax, "Emitter - PP Rotation Speed Max") \
    X(kSymEmitterPPRotationSpeedScalar, "Emitter - PP Rotation Speed Scalar") \
    X(kSymEmitterPPRotationRandomDir, "Emitter - PP Rotation Random Dir") \
    X(kSymEmitterPPRotationUseEmitterDir, "Emitter - PP Rotation Use Emitter Dir") \
    X(kSymEmitterPPIntensityMin, "Emitter - PP Intensity Min") \
    X(kSymEmitterPPIntensityMax, "Emitter - PP Intensity Max") \
    X(kSymEmitterPPAlphaMin, "Emitter - PP Alpha Min") \
    X(kSymEmitterPPAlphaMax, "Emitter - PP Alpha Max") \
    X(kSymEmitterPPAlphaRandomization, "Emitter - PP Alpha Randomization") \
    X(kSymEmitterPPColorType, "Emitter - PP Color Type") \
    X(kSymEmitterTriggerEnable, "Emitter - Trigger Enable") \
    X(kSymEmitterConstraintType, "Emitter - Constraint Type") \
    X(kSymEmitterConstraintLength, "Emitter - Constraint Length") \
    X(kSymEmitterConstraintRandomization, "Emitter - Constraint Randomization") \
    X(kSymEmitterPPBounceMin, "Emitter - PP Bounce Min") \
    X(kSymEmitterPPBounceMax, "Emitter - PP Bounce Max") \
    X(kSymEmitterPPTwistMin, "Emitter - PP Twist Min") \
    X(kSymEmitterPPTwistMax, "Emitter - PP Twist Max") \
    X(kSymEmitterPPTwistSpeedMin, "Emitter - PP Twist Speed Min") \
    X(kSymEmitterPPTwistSpeedMax, "Emitter - PP Twist Speed Max") \
    X(kSymEmitterPPInheritVelocity, "Emitter - PP Inherit Velocity") \
    X(kSymEmitterPPFaceDirection, "Emitter - PP Face Direction") \
    X(kSymEmitterSprite, "Emitter - Sprite") \
    X(kSymEmitterSpriteAnimationType, "Emitter - Sprite Animation Type") \
    X(kSymEmitterSpriteAnimations, "Emitter - Sprite Animations") \
    X(kSymEmitterSpriteAnimationCycles, "Emitter - Sprite Animation Cycles") \
    X(kSymEmitterSpriteAnimationRate, "Emitter - Sprite Animation Rate") \
    X(kSymEmitterSpriteAnimationSmooth, "Emitter - Sprite Animation Smooth") \
    X(kSymEmitterProperties, "Emitter - Properties") \
    X(kSymEmitterPropertyAnimations, "Emitter - Property Animations") \
    X(kSymEmitterPPColor, "Emitter - PP Color") \
    X(kSymEmitterGlobalAlpha, "Emitter - Global Alpha") \
    X(kSymEmitterGlobalCameraAngleAlpha, "Emitter - Global Camera Angle Alpha") \
    X(kSymEmitterGlobalCameraAngleAlphaFalloff, "Emitter - Global Camera Angle Alpha Falloff") \
    X(kSymEmitterGlobalColorCorrection, "Emitter - Global Color Correction") \
    X(kSymEmitterGlobalForce, "Emitter - Global Force") \
    X(kSymEmitterGlobalDrag, "Emitter - Global Drag") \
    X(kSymEmitterGlobalDragBySpeed, "Emitter - Global Drag by Speed") \
    X(kSymEmitterGlobalAttraction, "Emitter - Global Attraction") \
    X(kSymEmitterGlobalBounce, "Emitter - Global Bounce") \
    X(kSymEmitterGlobalLifeUpdate, "Emitter - Global Life Update") \
    X(kSymEmitterTeleportThreshold, "Emitter - Teleport Threshold") \
    X(kSymEmitterTimeScale, "Emitter - Time Scale") \
    X(kSymEmitterPreRoll, "Emitter - Pre Roll") \
    X(kSymEmitterGeometryType, "Emitter - Geometry Type") \
    X(kSymEmitterGeometryPivotX, "Emitter - Geometry Pivot X") \
    X(kSymEmitterGeometryPivotY, "Emitter - Geometry Pivot Y") \
    X(kSymEmitterGeometryRotation, "Emitter - Geometry Rotation") \
    X(kSymEmitterGeometryRotationPP, "Emitter - Geometry Rotation PP") \
    X(kSymEmitterColorIntensityTurbulence, "Emitter - Color Intensity Turbulence") \
    X(kSymEmitterColorAlphaTurbulence, "Emitter - Color Alpha Turbulence") \
    X(kSymEmitterColorTurbulenceDelay, "Emitter - Color Turbulence Delay") \
    X(kSymEmitterGeometryTurbulence, "Emitter - Geometry Turbulence") \
    X(kSymEmitterGeometryTurbulenceDelay, "Emitter - Geometry Turbulence Delay") \
    X(kSymEmitterVelocityTimescaleModifier, "Emitter - Velocity Timescale Modifier") \
    X(kSymEmitterVelocityTurbulenceForce, "Emitter - Velocity Turbulence Force") \
    X(kSymEmitterVelocityTurbulenceForceRandomization, "Emitter - Velocity Turbulence Force Randomization") \
    X(kSymEmitterVelocityTurbulenceSpeed, "Emitter - Velocity Turbulence Speed") \
    X(kSymEmitterVelocityTurbulenceAngleScale, "Emitter - Velocity Turbulence Angle Scale") \
    X(kSymEmitterForceLinearDepthWrite, "Emitter - Force Linear Depth Write") \
    X(kSymEmitterLODPlatformMid, "Emitter - LOD Platform Mid") \
    X(kSymEmitterLODPlatformLow, "Emitter - LOD Platform Low") \
    X(kSymEmitterEnvLightGroup, "Emitter - EnvLight Group") \
    X(kSymEmitterMaskTest, "Emitter - Mask Test") \
    X(kSymEmitterLightingContribution, "Emitter - Lighting Contribution") \
    X(kSymLightProbeExtentsMin, "LightProbe - Extents Min") \
    X(kSymLightProbeExtentsMax, "LightProbe - Extents Max") \
    X(kSymLightProbeLightmapResolutionScale, "LightProbe - Lightmap Resolution Scale") \
    X(kSymLightProbeEnableProbes, "LightProbe - Enable Probes") \
    X(kSymLightProbeExtentsReflection, "LightProbe - Extents Reflection") \
    X(kSymLightProbeExportReflectionDDS, "LightProbe - Export Reflection DDS")

// Dialogs.
#define KV_KEY_SYMBOLS_DIALOG(X) \
    X(kSymApplyConflictToAll, "apply conflict to all") \
    X(kSymConflictAction, "conflict action") \
    X(kSymChoices, "choices") \
    X(kSymPreChoices, "pre-choices") \
    X(kSymPostChoices, "post-choices") \
    X(kSymDialogSystemVersion, "Dialog System Version") \
    X(kSymAll, "all") \
    X(kSymChoicesChild, "choices child") \
    X(kSymConditionalChild, "conditional child") \
    X(kSymIsPaused, "is_paused") \
    X(kSymGamePaused, "game_paused") \
    X(kSymPreloadSecondsOfContent, "Preload - Seconds of Content") \
    X(kSymIncludeInScriptOutput, "Include In Script Output") \
    X(kSymOutputIndex, "Output Index") \
    X(kSymChoreOutOfDate, "Chore Out Of Date") \
    X(kSymRecentlyUpdated, "Recently Updated") \
    X(kSymChoicePresentationProperties, "Choice Presentation Properties") \
    X(kSymIdExecutionCountMap, "id_execution_count_map") \
    X(kSymTheEnd, "_*_**_TheEnd_**_*_") \
    X(kSymCases, "cases") \
    X(kSymElements, "elements") \
    X(kSymPelements, "pelements") \
    X(kSymCohorts, "cohorts") \
    X(kSymExecutingDialogNode, "Executing Dialog Node") \
    X(kSymNodeCountRemaining, "node_count_remaining") \
    X(kSymPostExitScriptCalls, "post_exit_script_calls") \
    X(kSymDlgActiveInstanceChoices, "dlg active instance choices") \
    X(kSymDlgPendingInstanceChoices, "dlg pending instance choices") \
    X(kSymJumpToNodeId, "jump to node id") \
    X(kSymJumpToNodeDlg, "jump to node dlg") \
    X(kSymPendingNodesPostJump, "pending nodes post jump")

// Voice, lip sync and localization.
#define KV_KEY_SYMBOLS_VOICE(X) \
    X(kSymPhoneme, "Phoneme") \
    X(kSymPhonemeOverride, "Phoneme Override") \
    X(kSymPhonemeTable, "Phoneme Table") \
    X(kSymPhonemeEnable, "Phoneme Enable") \
    X(kSymMumbleMouthAnimation, "Mumble Mouth Animation") \
    X(kSymPhonemeBaseAnimation, "Phoneme Base Animation") \
    X(kSymEnableLipSync20, "Enable LipSync 2.0") \
    X(kSymEnableLipsyncLineBuffers, "Enable Lipsync Line Buffers") \
    X(kSymLipsyncLineStartBuffer, "Lipsync Line Start Buffer") \
    X(kSymLipsyncLineEndBuffer, "Lipsync Line End Buffer") \
    X(kSymChoreEndLipsyncBufferTime, "Chore End Lipsync Buffer Time") \
    X(kSymProjectLocalizationProp, "project_localization.prop") \
    X(kSymLocLanguages, "Loc: Languages") \
    X(kSymLocLocalizations, "Loc: Localizations") \
    X(kSymLocVersion, "Loc: Version") \
    X(kSymLanguageSyncEnableNewSystemForProject, "Language Sync-- Enable New System for Project") \
    X(kSymVoiceTime, "voice time")

// Sound.
// The last five are the sound bus names, equal to Symbols made from their String constants.
#define KV_KEY_SYMBOLS_SOUND(X) \
    X(kSymFootstepsFootNodes, "Footsteps - Foot Nodes") \
    X(kSymFootstepsSoundFiles, "Footsteps - Sound files") \
    X(kSymFootstepsMaterialSoundFiles, "Footsteps - Material Sound files") \
    X(kSymFootstepsVolumeAdjust, "Footsteps - Volume Adjust") \
    X(kSymFootstepsMinHeight, "Footsteps - Min Height") \
    X(kSymFootstepsMaxHeight, "Footsteps - Max Height") \
    X(kSymFootstepsUseWalkAnimator, "Footsteps - Use Walk Animator") \
    X(kSymFootstepsPreload, "Footsteps - Preload") \
    X(kSymFootstepsBus, "Footsteps - Bus") \
    X(kSymFootstepsSelectedFootstepBank, "Footsteps - Selected Footstep Bank") \
    X(kSymFootstepsFootstepBanks, "Footsteps - Footstep Banks") \
    X(kSymFootsteps2MinHeight, "Footsteps2 - Min Height") \
    X(kSymFootsteps2MaxHeight, "Footsteps2 - Max Height") \
    X(kSymFootsteps2Volume, "Footsteps2 - Volume") \
    X(kSymFootsteps2SelectedFootstepBank, "Footsteps2 - Selected Footstep Bank") \
    X(kSymFootsteps2FootNodes, "Footsteps2 - Foot Nodes") \
    X(kSymFootsteps2DefaultFootstepBank, "Footsteps2 - Default Footstep Bank") \
    X(kSymFootsteps2FootstepBanks, "Footsteps2 - Footstep Banks") \
    X(kSymVoiceSpeakerDialogEvent, "Voice Speaker - Dialog Event") \
    X(kSymVoiceSpeaker3DDialogEvent, "Voice Speaker - 3D Dialog Event") \
    X(kSymVoiceSpeakerSoundBanks, "Voice Speaker - Sound Banks") \
    X(kSymSoundSnapshotSnapshotEvent, "Sound Snapshot - Snapshot Event") \
    X(kSymSoundSnapshotIntensity, "Sound Snapshot - Intensity") \
    X(kSymSoundSnapshotActive, "Sound Snapshot - Active") \
    X(kSymSoundEventEmitterEventName, "Sound Event Emitter - Event Name") \
    X(kSymSoundEventEmitterWavFileNameLegacy, "Sound Event Emitter - Wav File Name (Legacy)") \
    X(kSymSoundEventEmitterPlayIn3dLegacy, "Sound Event Emitter - Play in 3d (Legacy)") \
    X(kSymSoundEventEmitterStreamLegacy, "Sound Event Emitter - Stream (Legacy)") \
    X(kSymSoundEventEmitterMinDistanceLegacy, "Sound Event Emitter - Min Distance (Legacy)") \
    X(kSymSoundEventEmitterMaxDistanceLegacy, "Sound Event Emitter - Max Distance (Legacy)") \
    X(kSymSoundEventEmitterVolume, "Sound Event Emitter - Volume") \
    X(kSymSoundEventEmitterEventIsLooping, "Sound Event Emitter - Event is Looping") \
    X(kSymSoundEventEmitterPlay, "Sound Event Emitter - Play") \
    X(kSymSoundEventEmitterShow3dSpheres, "Sound Event Emitter - Show 3d Spheres") \
    X(kSymSoundAmbienceDefinition, "Sound Ambience - Definition") \
    X(kSymSoundAmbienceWavFilenameLegacy, "Sound Ambience - Wav Filename (Legacy)") \
    X(kSymSoundAmbienceVolume, "Sound Ambience - Volume") \
    X(kSymSoundAmbiencePlay, "Sound Ambience - Play") \
    X(kSymSoundMusicEventName, "Sound Music - Event Name") \
    X(kSymSoundMusicWavFilenameLegacy, "Sound Music - Wav Filename (Legacy)") \
    X(kSymSoundMusicVolume, "Sound Music - Volume") \
    X(kSymSoundMusicPlay, "Sound Music - Play") \
    X(kSymSoundMusicEventIsLooping, "Sound Music - Event is Looping") \
    X(kSymSoundMusicFadeTime, "Sound Music - Fade Time") \
    X(kSymSoundMusicDontDriftAcrossSceneLoads, "Sound Music - Don't Drift Across Scene Loads") \
    X(kSymSoundReverbSnapshot, "Sound Reverb - Snapshot") \
    X(kSymSoundReverbIntensity, "Sound Reverb - Intensity") \
    X(kSymSoundListenerListenerAgent, "Sound Listener - Listener Agent") \
    X(kSymSoundListenerPlayerOrigin, "Sound Listener - Player Origin") \
    X(kSymSoundListenerMaxMoveDistanceBeforeLerp, "Sound Listener - Max Move Distance Before Lerp") \
    X(kSymSoundEventPreloadCommonFolders, "Sound Event Preload - Common Folders") \
    X(kSymSoundEventPreloadSceneFolders, "Sound Event Preload - Scene Folders") \
    X(kSymPan, "pan") \
    X(kSymLangResVolume, "LangRes Volume") \
    X(kSymPitch, "pitch") \
    X(kSymSurroundDirection, "Surround Direction") \
    X(kSymSurroundExtent, "Surround Extent") \
    X(kSymLFESend, "LFE Send") \
    X(kSymReverbWetLevel, "Reverb Wet Level") \
    X(kSymLowPassFilterCutoff, "Low Pass Filter Cutoff") \
    X(kSymHighPassFilterCutoff, "High Pass Filter Cutoff") \
    X(kSymSoundDataVolumeDB, "Sound Data: Volume dB") \
    X(kSymSoundDataPlayAsStream, "Sound Data: Play as Stream") \
    X(kSymSoundDataReverbWetMixDB, "Sound Data: Reverb Wet Mix dB") \
    X(kSymSoundDataPitchCents, "Sound Data: Pitch Cents") \
    X(kSymSoundDataBusOverride, "Sound Data: Bus Override") \
    X(kSymSoundDataPlayIn3dOnChoreAgent, "Sound Data: Play in 3d On Chore Agent") \
    X(kSymSoundDataEnableLowPassFilter, "Sound Data: Enable Low Pass Filter") \
    X(kSymSoundDataEnableHighPassFilter, "Sound Data: Enable High Pass Filter") \
    X(kSymSoundDataLowPassFilterCutoffFrequence, "Sound Data: Low Pass Filter Cutoff Frequence") \
    X(kSymSoundDataHighPassFilterCutoffFrequence, "Sound Data: High Pass Filter Cutoff Frequence") \
    X(kSymSoundDataSnapshotOverride, "Sound Data: Snapshot Override") \
    X(kSymAudioLogicProperties, "Audio Logic Properties") \
    X(kSymAudioAgentProperties, "Audio Agent Properties") \
    X(kSymStopTrigger, "Stop Trigger") \
    X(kSymLangResTrigger, "LangRes Trigger") \
    X(kSymSound3dFilename, "Sound3d: Filename") \
    X(kSymSound3dPlay, "Sound3d: Play") \
    X(kSymSound3dMinDistance, "Sound3d: Min distance") \
    X(kSymSound3dMaxDistance, "Sound3d: Max distance") \
    X(kSymSound3dLoop, "Sound3d: Loop") \
    X(kSymSound3dVolume, "Sound3d: Volume") \
    X(kSymSound3dPitch, "Sound3d: Pitch") \
    X(kSymSound3dStream, "Sound3d: Stream") \
    X(kSymSound3dDrawMinMaxSpheres, "Sound3d: Draw Min/Max Spheres") \
    X(kSymChoreVolume, "Chore Volume") \
    X(kSymChoreLanguageVolume, "Chore Language Volume") \
    X(kSymChoreSfxVolume, "Chore Sfx Volume") \
    X(kSymChorePitch, "Chore Pitch") \
    X(kSymChoreLanguagePitch, "Chore Language Pitch") \
    X(kSymChoreSfxPitch, "Chore Sfx Pitch") \
    X(kSymChoreReverbWetLevel, "Chore Reverb Wet Level") \
    X(kSymChoreLanguageReverbWetLevel, "Chore Language Reverb Wet Level") \
    X(kSymChoreSfxReverbWetLevel, "Chore Sfx Reverb Wet Level") \
    X(kSymChoreLowPassFilterCutoffFrequency, "Chore Low Pass Filter Cutoff Frequency") \
    X(kSymChoreLanguageLowPassFilterCutoffFrequency, "Chore Language Low Pass Filter Cutoff Frequency") \
    X(kSymChoreSfxLowPassFilterCutoffFrequency, "Chore Sfx Low Pass Filter Cutoff Frequency") \
    X(kSymChoreHighPassFilterCutoffFrequency, "Chore High Pass Filter Cutoff Frequency") \
    X(kSymChoreLanguageHighPassFilterCutoffFrequency, "Chore Language High Pass Filter Cutoff Frequency") \
    X(kSymChoreSfxHighPassFilterCutoffFrequency, "Chore Sfx High Pass Filter Cutoff Frequency") \
    X(kSymVoiceContribution, "voice contribution") \
    X(kSymGLOBALLYLOADEDBANKS, "GLOBALLY LOADED BANKS") \
    X(kSymMaster, "master") \
    X(kSymVoice, "voice") \
    X(kSymMusic, "music") \
    X(kSymAmbient, "ambient") \
    X(kSymSfx, "sfx")

// Online services and event logs.
#define KV_KEY_SYMBOLS_ONLINE(X) \
    X(kSymKelvaneAPIURL, "Kelvane API URL") \
    X(kSymKelvaneResourceAPIVersion, "Kelvane Resource API Version") \
    X(kSymResource, "Resource") \
    X(kSymAgent, "Agent") \
    X(kSymController, "Controller") \
    X(kSymEventCategory, "event category") \
    X(kSymMsTotalElapsed, "ms total elapsed") \
    X(kSymCloudLocation, "cloud location") \
    X(kSymCloudSyncStatus, "cloud sync status") \
    X(kSymCloudFailureDetail, "cloud failure detail") \
    X(kSymCloudSync, "cloud sync") \
    X(kSymStarted, "started") \
    X(kSymSuccess, "success") \
    X(kSymRetrying, "retrying") \
    X(kSymFailure, "failure") \
    X(kSymFailureLockout, "failure (lockout)") \
    X(kSymHttpURL, "Http URL") \
    X(kSymHttpFilePush, "Http File Push") \
    X(kSymHttpFileRequest, "Http File Request") \
    X(kSymHttpMethod, "Http Method") \
    X(kSymHttpElapsedTime, "Http Elapsed Time") \
    X(kSymHttpCurlError, "Http Curl Error") \
    X(kSymHttpResponseCode, "Http Response Code") \
    X(kSymProxyConnectCode, "proxy connect code") \
    X(kSymMsRedirect, "ms redirect") \
    X(kSymMsNameLookup, "ms name lookup") \
    X(kSymMsConnect, "ms connect") \
    X(kSymMsStartTransfer, "ms start transfer") \
    X(kSymPayloadBytes, "payload bytes") \
    X(kSymPayloadBytesSecond, "payload bytes/second") \
    X(kSymHTTP, "HTTP")

// Property sets, resources and the frame loop.
#define KV_KEY_SYMBOLS_PROPERTY(X) \
    X(kSymResourceActiveSets, "Resource Active Sets") \
    X(kSymResourceStickySets, "Resource Sticky Sets")

// Turns a pair into a definition: X(kSymPan, "pan") becomes inline constexpr Symbol
// kSymPan{"pan"}; with the semicolon supplied here, which is why the expansions below have none.
// The value comes from the text alone. Renaming a constant therefore touches only code, while
// rewording its text gives another Symbol that no longer matches stored data; changing just the
// letter case, "pan" to "Pan", keeps the value but changes what FindKeySymbolText returns. inline
// lets many source files include this header and share one object per constant.
#define KV_DEFINE_KEY_SYMBOL(name, text) inline constexpr Symbol name{text};
// The constants of all areas land in the same global scope, so a name may appear in one list only:
// a second kSymTime in another area would be a redefinition error. The order of these expansions
// does not affect the values, as no key is computed from another. An area must be expanded here
// before KeySymbols.cpp can build its array, because the entries there refer to the constants by
// name. Inside a list, a // comment ahead of a trailing backslash would swallow the following
// lines too, since lines are joined before comments are removed.
KV_KEY_SYMBOLS_APPLICATION(KV_DEFINE_KEY_SYMBOL)
KV_KEY_SYMBOLS_SCENE(KV_DEFINE_KEY_SYMBOL)
KV_KEY_SYMBOLS_WALKING(KV_DEFINE_KEY_SYMBOL)
KV_KEY_SYMBOLS_CHORE(KV_DEFINE_KEY_SYMBOL)
KV_KEY_SYMBOLS_ACTING(KV_DEFINE_KEY_SYMBOL)
KV_KEY_SYMBOLS_RENDER(KV_DEFINE_KEY_SYMBOL)
KV_KEY_SYMBOLS_LIGHTING(KV_DEFINE_KEY_SYMBOL)
KV_KEY_SYMBOLS_EFFECTS(KV_DEFINE_KEY_SYMBOL)
KV_KEY_SYMBOLS_DIALOG(KV_DEFINE_KEY_SYMBOL)
KV_KEY_SYMBOLS_VOICE(KV_DEFINE_KEY_SYMBOL)
KV_KEY_SYMBOLS_SOUND(KV_DEFINE_KEY_SYMBOL)
KV_KEY_SYMBOLS_ONLINE(KV_DEFINE_KEY_SYMBOL)
KV_KEY_SYMBOLS_PROPERTY(KV_DEFINE_KEY_SYMBOL)
#undef KV_DEFINE_KEY_SYMBOL

// One key with the text it is made from.
struct KeySymbolEntry {
    // Points at the string literal from the list, so it stays valid for the whole run and must not
    // be freed. It keeps the exact spelling, including letter case and outer blanks: the entry for
    // kSymUseAnimationConstraints begins and ends with a blank, and the one for
    // kSymEmptyInParentheses begins with one. It must stay the first field, because KeySymbols.cpp
    // fills entries by position, text before key.
    const char* mpText;
    // Copied from the constant of the same list line, so it equals the Symbol of mpText without
    // hashing at run time. FindKeySymbolText compares this field and never the text, which means a
    // Symbol made elsewhere from "PAN" finds the entry whose text reads "pan".
    Symbol mKey;
};

// The keys of one area of the engine, in declaration order.
struct KeySymbolGroup {
    // A readable heading for people, such as "Sound" or "Dialogs", written by hand in
    // KeySymbols.cpp. It is a plain string literal, not a key: it has no Symbol in the table, and
    // FindKeySymbolText neither searches nor returns it, so rewording it leaves lookups unchanged.
    const char* mpArea;
    // A view, not a copy: it holds a pointer and a length into one of the constant arrays of
    // KeySymbols.cpp. Those arrays live as long as the program, so a KeySymbolGroup may be copied
    // freely and its entries stay readable. The length is taken from the array type when the group
    // is built, so it follows the list without a separate count. Entries are const, so callers can
    // walk them but not change them.
    std::span<const KeySymbolEntry> mEntries;
};

// Every key of this header, area by area. Constant-initialised, so usable from any static
// initialiser. Never empty.
std::span<const KeySymbolGroup> GetKeySymbolGroups();

// The text of `key` when it is one of this header's keys, for messages that name keys;
// null for the empty Symbol and for any other key.
const char* FindKeySymbolText(Symbol key);
