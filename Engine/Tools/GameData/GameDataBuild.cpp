// Builds a game's data archive from its readable sources: property-set sources ("*.prop.txt")
// become binary ".prop" files, scene sources ("*.scene.txt") binary ".scene" files, particle
// sources ("*.particle.json", below) ".particle" files, chore sources ("*.chore.json", see
// ChoreSource.h) ".chore" files, animation sources ("*.anm.json", the same header) ".anm"
// files, skeleton sources ("*.skl.json", the same header) ".skl" files and blend graph and
// manager sources ("*.bgh.json", "*.bgm.json", the same header) ".bgh" and ".bgm" files,
// transition map sources ("*.tmap.json", the same header) ".tmap" files, style
// guide sources ("*.style.json", see StyleSource.h) ".style" files, agent map sources
// ("*.amap.txt", see AgentMapSource.h) ".amap" files, all
// written by the engine's meta stream writer; event bank
// descriptions ("*.bank.txt", see SoundBankSource.h) become banks of the engine's own format
// ("Master Bank.bank.txt" gives "Master Bank.bank"); test tones ("*.wav.txt", one line
// "tone <hertz> <seconds> [rate <hertz>]") become 16-bit PCM ".wav" files and voice tones
// ("*.vox.txt", the same line, see VoiceSource.h) Speex-coded voice data; walk-box sources
// ("*.wbox.txt", see WalkBoxSource.h) ".wbox" files; material sources ("rock.material.txt",
// see MaterialSource.h) the material sets ("rock.prop"); sprite-sheet and overlay sources
// ("*.sprite.txt", "*.overlay.txt", see OverlaySource.h) ".sprite" and ".overlay" files; PNG
// pictures ("*.png") and lookup texture sources ("*.lookup.txt", LookupTextureSource.h)
// ".d3dtx" textures; light-probe sources ("*.probe.txt", see LightProbeSource.h) ".probe" files;
// effect preload pack sources ("*.fxpreload.txt", see EffectPreloadSource.h)
// ".k3fxpreloadpack" packs; mesh sources ("quay.mesh.json", see MeshSource.h)
// "quay.d3dmesh" meshes, written by the engine's mesh writer; every other input (enciphered scripts,
// ready binary files) is taken as it is. Everything goes into one game-data archive inside a
// container stream of compressed pages, as shipped games are. The archive also gets the dialog
// system's module files with their defaults (WriteDlgModulePropertyDefaults), the dialog and
// logic-item modules' files, the chore recorder's "module_chorecorder.prop" and the project's
// "project_auto_acting.prop".
//
//     playhost_build_game_data <archive.kvarch> <input>...
//     playhost_build_game_data --bank <name.bank> <name.bank.txt>     one bank file alone
//     playhost_build_game_data --files <folder> <input>...   each built file into the folder
//     playhost_build_game_data --material-keys <list.txt> <input>...   the programs (effect
//         type and material key) the materials among the inputs ask for, for the effect
//         package tool (playhost_build_effect_package --material-keys)
//
// Source format (one statement a line, '#' starts a comment line):
//
//     parent module_scene.prop            the set inherits this set
//     float Speed = 2.5                   a key and its value: float, int, bool, string,
//     strings Shells = cockle, whelk      or texts separated by commas (a DCArray<String>)
//     string Title = The Harbour
//     animorchore Walk Animation - Idle = crab_idle.anm   an AnimOrChore (".anm" or ".chore")
//     skeleton Skeleton File = crab.skl   a skeleton handle (Handle<Skeleton>)
//     color Env - Fog Color = 0.5, 0.6, 0.7   a Color (a fourth number: alpha, else 1)
//     vector3 LightProbe - Extents Min = -4, 0, -4   a Vector3
//     enum EnvLight - Type = 2            a number for an enum or flags key of a parent set
//
// A source named after a module's set (the particle modules' "module_particleemitter.prop.txt",
// "module_particleaffector.prop.txt", "module_vfx_group.prop.txt", the walk animator's
// "module_walk_animator.prop.txt", the scene modules' "module_selectable.prop.txt",
// "module_path_to.prop.txt", "module_after_effect.prop.txt", the skeleton module's
// "module_skeleton.prop.txt", the viewport module's "module_viewport.prop.txt", the joint keys'
// "module_animation_constraints.prop.txt", the navigation camera's "module_nav_cam.prop.txt",
// the transition-map module's "module_transition_map.prop.txt" and its animation-group table
// "anim_group_properties.prop.txt", the light modules' "module_light.prop.txt",
// "module_lightprobe.prop.txt", "module_env_light.prop.txt", "module_environment.prop.txt",
// "module_env_tile.prop.txt", the dialog text's "module_text2.prop.txt", the style module's
// "module_style.prop.txt", the renderable module's "module_renderable.prop.txt", the sound
// modules' "module_sound_3d.prop.txt", "module_sound_music_interface.prop.txt",
// "module_sound_ambience_interface.prop.txt",
// "module_footsteps.prop.txt" and "module_footsteps2.prop.txt", the camera module's
// "module_camera.prop.txt", the cursors' "module_cursor.prop.txt", the rollover module's
// "module_rollover.prop.txt", the movie module's "module_hls.prop.txt") starts from the module's defaults, every key of its table; its
// statements change them. Every "module_*.prop.txt" is built before the other sets, which may
// inherit it.
//
// An input mapper source ("*.imap.txt") lists its event mappings, one a line: the input code,
// the event type (0 down, 1 up) and the script function to call:
//
//     map 65 0 DemoOnKeyA                 key A going down calls DemoOnKeyA
//
// A classic language database source ("*.langdb.txt", for instance "English.langdb.txt") lists
// its lines by number:
//
//     line 123                            the line's number
//     prefix GUIDE                        the speaker
//     text Welcome to the harbour.        the text
//     voice 123.wav / animation 123.anm   an explicit voice or lip-sync animation
//     voiced, silent, noanim, shared      flags
//
// A scene source holds agent records, each opened by "agent <name>" and followed by the lines
// of its scene property set; "position <x>, <y>, <z>" in a record places the agent there when
// the scene creates it (the record's "Scene: Location Info"):
//
//     agent rock
//     position 1.5, 0, -1
//     parent rock.prop
//
// A language database source ("*.landb.txt") names its project and database numbers first,
// then its localization flags and its lines, each line opened by "line <index>" (1..4095;
// the line's number is composed from the project, the database and the index):
//
//     project 1                           the project (1..2047)
//     database 1                          the database (1..511)
//     flag dlc_voices = 0                 a localization flag (0..23)
//     line 1
//     name harbour_welcome                the line's resource name
//     voice welcome.wav                   its voice and lip-sync animation (else by number)
//     animation welcome.anm
//     alias 2                             the line of the same database it stands in for
//     silent                              the line has no voice
//     prefix english = GUIDE              the speaker prefix of one language entry
//     text french = Bienvenue au port.    the text; "french+dlc_voices" adds a flag to the tag
//
// A dialog source ("*.dlog.txt") becomes a ".dlog" graph dialog: folders, chains of named
// nodes, choices with their conditions, sequences with their elements, jumps and links, and
// the lines of its embedded language database (dialog/dlg/DlgSourceReader.h has the
// statements):
//
//     project 1                           the embedded database's numbers
//     database 3
//     folder Main                         a folder; "chain <name>" opens a chain in it
//     chain Opening
//     node Start begin                    a node: its class and its name
//     choices menu                        a choices node; "choice <name>" ... "end" a choice
//     choice ask
//     condition time 2.5                  a condition of the choice: time, input or rule
//     node Text asked
//     end
//     jump back to begin                  a jump to a node by name, "parent" or "after-wait"
//     line 1 english = Hello.             a line of the embedded language database
//
// A classic dialog source ("*.dlg.txt") becomes a ".dlg" classic dialog resource: dialogs,
// branches, items, exchanges, lines and display texts naming records of the classic language
// databases (dialog/classic/DialogResourceSourceReader.h has the statements):
//
//     project 1                           the resource's project id
//     dialog Quay                         a dialog; "branch <name>" a branch of it
//     branch START
//     item enter Hello                    an item of the branch ("enter", "exit" or normal)
//     exchange                            an exchange of the last item
//     say 102                             a line of the exchange, naming language record 102
//     display 103                         the display text of the last item or exchange
//     solo Farewell                       a solo item; "text <name> <record>" a display text
//
// A particle-properties source ("*.particle.json") becomes a ".particle" file:
//
//     {"animations": [{"name": "rise", "positionMin": [0, 0, 0], "positionMax": [0, 2, 0],
//                      "samples": [[12 numbers], ...]}, ...]}
//
// "samples" (rows of twelve numbers: position offset and one unused value, the 2 x 2 corner
// transform, colour factors) is optional; so are the position ranges (zero). Answers 0 when
// the archive was written, 1 otherwise (with a message on standard error naming the file and
// line).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "GameData/ChoreSource.h"
#include "GameData/EffectPreloadSource.h"
#include "GameData/JsonTreeParse.h"
#include "GameData/MaterialSource.h"
#include "GameData/MeshSource.h"
#include "GameData/MovieSource.h"
#include "GameData/LightProbeSource.h"
#include "scene/lighting/LightProbeData.h"
#include "GameData/LookupTextureSource.h"
#include "GameData/OverlaySource.h"
#include "GameData/VoiceSource.h"
#include "GameData/WalkBoxSource.h"
#include "dialog/classic/DialogResource.h"
#include "dialog/classic/DialogResourceSourceReader.h"
#include "dialog/classic/DialogModuleDefaults.h"
#include "dialog/settings/DlgModulePropertyDefaults.h"
#include "resource/locations/ResourceConcreteLocation_Directory.h"
#include "animation/Animation.h"
#include "animation/registration/AnimationStartupRows.h"
#include "animation/locomotion/AgentMap.h"
#include "animation/Skeleton.h"
#include "animation/blending/BlendGraph.h"
#include "animation/idles/IdleSlotDefaults.h"
#include "animation/skeletal/AnimationConstraintParameters.h"
#include "animation/skeletal/SkeletonInstance.h"
#include "animation/chores/Chore.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/chores/ChoreSerialize.h"
#include "animation/navigation/NavCam.h"
#include "animation/lookat/ProceduralEyes.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "animation/skeletal/InverseKinematics.h"
#include "animation/skeletal/ParticleInverseKinematics.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedValue.h"
#include "animation/walking/WalkAnimator.h"

#include "core/memory/AsyncHeap.h"
#include "core/jobs/JobScheduler.h"
#include "core/memory/KVAllocator.h"
#include "core/text/SymbolTable.h"
#include "core/threads/ThreadRegistry.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "meta/registration/MetaRegistration.h"
#include "meta/reflection/values/MetaSerialize.h"
#include "meta/reflection/values/MetaStream.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "os/files/PlatformFile.h"
#include "resource/streams/support/BlowfishCipher.h"
#include "resource/streams/support/CachePageAllocator.h"
#include "resource/container/DataStreamContainerCache.h"
#include "resource/streams/kinds/DataStreamFile.h"
#include "resource/streams/kinds/DataStreamMemory.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/archive/KVArchiveWriter.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/handles/ResourceOperations.h"
#include "particles/ParticleTypes.h"
#include "particles/registration/ParticleStartupRows.h"
#include "render/cursors/GameCursor.h"
#include "render/cursors/Rollover.h"
#include "scene/modules/HLSMovieAttachment.h"
#include "render/mesh/RenderObject_Mesh.h"
#include "sound/footsteps/FootSteps.h"
#include "sound/footsteps/Footsteps2.h"
#include "sound/modules/Sound3dInstance.h"
#include "sound/SoundTypes.h"
#include "sound/registration/SoundStartupRows.h"
#include "sound/modules/SoundAmbienceInterface.h"
#include "sound/modules/SoundMusicInterface.h"
#include "render/overlay/K3OverlayData.h"
#include "particles/affectors/ParticleAffector.h"
#include "particles/emission/ParticleEmitter.h"
#include "particles/emission/VfxGroup.h"
#include "particles/properties/ParticleProperties.h"
#include "render/overlay/ParticlePropertySamples.h"
#include "app/input/InputMapper.h"
#include "acting/AutoActingDefaults.h"
#include "acting/registration/ActingStartupRows.h"
#include "app/prefs/GamePreferences.h"
#include "acting/TransitionMap.h"
#include "acting/TransitionMapModuleProps.h"
#include "acting/style/StyleGuide.h"
#include "GameData/AgentMapSource.h"
#include "acting/styleidles/Style.h"
#include "acting/styleidles/StyleIdleTransitions.h"
#include "GameData/StyleSource.h"
#include "dialog/dlg/Dlg.h"
#include "dialog/dlg/DlgSourceReader.h"
#include "dialog/language/LanguageDB.h"
#include "voice/VoiceAnimatedValueTypes.h"
#include "voice/VoiceData.h"
#include "voice/lipsync/LipSync.h"
#include "voice/lipsync/LipSync2.h"
#include "voice/language/LanguageDatabase.h"
#include "dialog/nodes/DlgNodeClasses.h"
#include "dialog/registration/DialogStartupRows.h"
#include "scene/modules/AfterEffect.h"
#include "scene/modules/PathTo.h"
#include "scene/world/Camera.h"
#include "render/frame/RenderObject_Viewport.h"
#include "render/lighting/modules/LightModules.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector3.h"
#include "render/text/legacy/RenderObject_Text.h"
#include "render/text/objects/RenderObject_Text2.h"
#include "scene/world/LocationInfo.h"
#include "scene/world/Scene.h"
#include "scene/modules/Selectable.h"
#include "scene/modules/Trigger.h"
#include "scene/walk/WalkBoxes.h"
#include "PropertySetSource.h"
#include "SoundBankSource.h"
#include "voice/language/Localization.h"

#include <yajl/yajl_tree.h>

namespace {

struct SourceError {
    std::string mMessage;
};

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool ApplyStatement(const std::string& line, PropertySet& set, std::string* pError) {
    return ApplyPropertySetStatement(line, set, pError);
}

// Reads a source; `onLine` gets each statement with its line number.
template <class OnLine>
bool ReadSource(const std::string& path, OnLine onLine) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        std::string error;
        if (!onLine(line, &error)) {
            std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), number, error.c_str());
            return false;
        }
    }
    return true;
}

// `object` of type T written by the meta stream writer into a memory stream named `name`.
template <class T>
Ptr<DataStream> WriteMetaStream(T& object, const std::string& name) {
    MetaStream stream;
    if (!stream.OpenInMemory(ResourceAddress(Symbol(name.c_str()), ResourceAddress::eScheme_Memory),
                             MetaStreamOpenParams()) ||
        Meta_SerializeFull(&stream, &object, GetTypeDescription<T>()) != eMetaOp_Succeed) {
        std::fprintf(stderr, "%s: the meta stream writer failed\n", name.c_str());
        return Ptr<DataStream>();
    }
    return stream.CloseAndDetachStream();
}

Ptr<DataStream> BuildInputMapper(const std::string& path, const std::string& name) {
    InputMapper mapper;
    mapper.mName = name.c_str();
    const bool read = ReadSource(path, [&](const std::string& line, std::string* error) {
        std::istringstream fields(line);
        std::string keyword, function;
        int32_t code = 0, event = 0;
        if (!(fields >> keyword >> code >> event >> function) || keyword != "map") {
            *error = "expected: map <code> <event> <function>";
            return false;
        }
        return InputMapper::AddMapping(&mapper, code, event, String(function.c_str()), -1) >= 0;
    });
    return read ? WriteMetaStream(mapper, name) : Ptr<DataStream>();
}

// The set is kept in the handle cache under its name, so that later files may inherit it.
Ptr<DataStream> BuildPropertySet(const std::string& path, const std::string& name) {
    auto* set = new PropertySet();
    HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name.c_str())), set,
                                                                  GetTypeDescription<PropertySet>());
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    if (!ReadSource(path, [&](const std::string& line, std::string* pError) { return ApplyStatement(line, *set, pError); }))
        return Ptr<DataStream>();
    return WriteMetaStream(*set, name);
}

// The modules whose default sets the tool writes (the particle modules, the walk animator and
// the scene modules): a source named after one ("module_particleemitter.prop.txt") starts from
// every key's default, then its statements change them. Agents inheriting the set get the
// module (the engine reads no defaults of its own).
struct ParticleModuleDefaults {
    const char* mpFile;
    void (*mpWrite)(PropertySet& set);
};

// The dialog text module names its dialog key's handle type by name: registered first here.
void WriteText2ModuleDefaults(PropertySet& set) {
    GetTypeDescription<Handle<Dlg>>();
    RenderObject_Text2::CreateModuleProps(set);
}

// The legacy text module names both dialog handle types by name.
void WriteTextModuleDefaults(PropertySet& set) {
    GetTypeDescription<Handle<DialogResource>>();
    GetTypeDescription<Handle<Dlg>>();
    RenderObject_Text::CreateModuleProps(set);
}

// The 3D sound module's set holds its distance keys itself: the engine's own defaults keep them
// in a parent set, which the tool would have to build first (sources build in name order).
void WriteSound3dModuleDefaults(PropertySet& set) {
    Sound3dInstance::CreateParamsProps(set);
    Sound3dInstance::CreateModuleProps(set);
}

constexpr ParticleModuleDefaults kParticleModuleDefaults[] = {
    {ParticleEmitter::kModuleFile, &ParticleEmitter::CreateModuleProps},
    {ParticleAffector::kModuleFile, &ParticleAffector::CreateModuleProps},
    {VfxGroup::kModuleFile, &VfxGroup::CreateModuleProps},
    {WalkAnimator::kModuleFile, &WalkAnimator::CreateModuleProps},
    {Selectable::kModuleFile, &Selectable::CreateModuleProps},
    {TriggerModule::kModuleFile, &TriggerModule::CreateModuleProps},
    {IdleSlotDefaultsFile::kFileName, &IdleSlotDefaultsFile::CreateProjectDefaultProps},
    {PathTo::kModuleFile, &PathTo::CreateModuleProps},
    {AfterEffect::kModuleFile, &AfterEffect::CreateModuleProps},
    {SkeletonInstance::kModuleFile, &SkeletonInstance::CreateModuleProps},
    {RenderObject_Viewport::kModuleFile, &RenderObject_Viewport::CreateModuleProps},
    {AnimationConstraintParameters::kModuleFile, &AnimationConstraintParameters::CreateModuleProps},
    {InverseKinematics::kModuleFile, &InverseKinematics::CreateModuleProps},
    {InverseKinematicsAttach::kModuleFile, &InverseKinematicsAttach::CreateModuleProps},
    {ParticleInverseKinematics::kModuleFile, &ParticleInverseKinematics::CreateModuleProps},
    {NavCam::kModuleFile, &NavCam::CreateModuleProps},
    {Procedural_LookAt::kModuleFile, &Procedural_LookAt::CreateModuleProperties},
    {TransitionMapModuleProps::kModuleFile, &TransitionMapModuleProps::CreateModuleProps},
    {TransitionMapModuleProps::kAnimGroupFile, &TransitionMapModuleProps::CreateAnimGroupProps},
    {RenderObject_Text::kModuleFile, &WriteTextModuleDefaults},
    {RenderObject_Text2::kModuleFile, &WriteText2ModuleDefaults},
    {Style::kModuleFile, &CreateStyleModuleDefaults},
    {StyleIdleTransitionsResInst::kModuleFile, &StyleIdleTransitionsResInst::CreateModuleDefaults},
    {RenderObject_Mesh::kModuleFile, &RenderObject_Mesh::WriteDefaultProperties},
    {Sound3dInstance::kModuleFile, &WriteSound3dModuleDefaults},
    {SoundMusicInterface::kModuleFile, &SoundMusicInterface::CreateModuleProps},
    {SoundAmbienceInterface::kModuleFile, &SoundAmbienceInterface::CreateModuleProps},
    {SoundReverbInterface::kModuleFile, &SoundReverbInterface::CreateModuleProps},
    {SoundListenerInterface::kModuleFile, &SoundListenerInterface::CreateModuleProps},
    {Camera::kModuleFile, &Camera::CreateModuleProps},
    {FootSteps::kModuleFile, &FootSteps::CreateModuleProps},
    {LipSync::kModuleFile, &LipSync::CreateModuleProps},
    {LipSync2::kProjectFile, &LipSync2::CreateProjectDefaults},
    {Footsteps2::kModuleFile, &Footsteps2::CreateModuleProps},
    {GameCursor::kModuleFile, &GameCursor::BuildModuleDefaults},
    {Rollover::kModuleFile, &Rollover::BuildModuleProps},
    {HLSMovieAttachment::kModuleFile, &HLSMovie::FillModuleProperties},
};

const ParticleModuleDefaults* FindParticleModuleDefaults(const std::string& fileName) {
    for (const ParticleModuleDefaults& module : kParticleModuleDefaults)
        if (fileName == std::string(module.mpFile) + ".txt")
            return &module;
    // The light modules' sets: "module_light.prop", "module_env_light.prop" ...
    static std::vector<ParticleModuleDefaults> sLightModules;
    if (sLightModules.empty()) {
        int count = 0;
        const LightModuleDefaults* defaults = LightModules_GetDefaults(&count);
        for (int i = 0; i < count; ++i)
            sLightModules.push_back({defaults[i].mpFile, defaults[i].mpWrite});
    }
    for (const ParticleModuleDefaults& module : sLightModules)
        if (fileName == std::string(module.mpFile) + ".txt")
            return &module;
    return nullptr;
}

Ptr<DataStream> BuildParticleModuleSet(const std::string& path, const std::string& name,
                                       const ParticleModuleDefaults& module) {
    Particles_RegisterTypes();
    auto* set = new PropertySet();
    HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name.c_str())), set,
                                                                  GetTypeDescription<PropertySet>());
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    module.mpWrite(*set);
    if (!ReadSource(path, [&](const std::string& line, std::string* pError) { return ApplyStatement(line, *set, pError); }))
        return Ptr<DataStream>();
    return WriteMetaStream(*set, name);
}

// "position <x>, <y>, <z>": where the record's agent starts in its scene.
bool ApplyScenePosition(const std::string& value, PropertySet& sceneSet, std::string* pError) {
    PropertySet numbers;
    if (!ApplyStatement("vector3 position = " + value, numbers, pError)) {
        *pError = "position: three numbers separated by commas expected";
        return false;
    }
    LocationInfo location;
    location.SetInitialLocalPosition(*numbers.GetKeyValue<Vector3>(Symbol("position")));
    sceneSet.SetKeyValue(Symbol("Scene: Location Info"), location);
    return true;
}

Ptr<DataStream> BuildScene(const std::string& path, const std::string& name) {
    Scene scene;
    scene.mName = String(name.substr(0, name.size() - std::string(".scene").size()).c_str());
    Scene::AgentInfo* current = nullptr;
    const bool read = ReadSource(path, [&](const std::string& line, std::string* pError) {
        if (line.rfind("agent ", 0) == 0) {
            const std::string agent = Trim(line.substr(6));
            if (scene.mAgentInfosByName.find(Symbol(agent.c_str())) != scene.mAgentInfosByName.end()) {
                *pError = "the agent '" + agent + "' is there already";
                return false;
            }
            current = new Scene::AgentInfo();
            current->mAgentName = String(agent.c_str());
            current->mAgentNameSymbol = Symbol(agent.c_str());
            scene.mAgentList.AddTail(current);
            scene.mAgentInfosByName[current->mAgentNameSymbol] = current;
            return true;
        }
        if (current == nullptr) {
            *pError = "'agent <name>' expected first";
            return false;
        }
        if (line.rfind("position ", 0) == 0)
            return ApplyScenePosition(line.substr(9), current->mAgentSceneProps, pError);
        return ApplyStatement(line, current->mAgentSceneProps, pError);
    });
    return read ? WriteMetaStream(scene, name) : Ptr<DataStream>();
}

// Reads the text source `path` and builds a `T` from it with `build(text, object, pError)`,
// written under `name`; null with a line on standard error when the file cannot be read or the
// builder refuses it.
template <class T, class Builder>
Ptr<DataStream> BuildFromTextSource(const std::string& path, const std::string& name, Builder build) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return Ptr<DataStream>();
    }
    std::ostringstream text;
    text << in.rdbuf();
    T object;
    std::string error;
    if (!build(text.str(), object, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return Ptr<DataStream>();
    }
    return WriteMetaStream(object, name);
}

Ptr<DataStream> BuildChore(const std::string& path, const std::string& name) {
    // The chore modules a source may embed, found by extension or type name.
    GetTypeDescription<InverseKinematics>();
    GetTypeDescription<InverseKinematicsAttach>();
    GetTypeDescription<ParticleInverseKinematics>();
    GetTypeDescription<ProceduralEyes>();
    GetTypeDescription<StyleIdleTransitionsRes>();
    return BuildFromTextSource<Chore>(path, name, [&](const std::string& text, Chore& chore, std::string* pError) {
        return BuildChoreFromJson(text, name, chore, pError);
    });
}

Ptr<DataStream> BuildAnimation(const std::string& path, const std::string& name) {
    return BuildFromTextSource<Animation>(
        path, name, [&](const std::string& text, Animation& animation, std::string* pError) {
            return BuildAnimationFromJson(text, name, animation, pError);
        });
}

Ptr<DataStream> BuildSkeleton(const std::string& path, const std::string& name) {
    return BuildFromTextSource<Skeleton>(path, name, [](const std::string& text, Skeleton& skeleton, std::string* pError) {
        return BuildSkeletonFromJson(text, skeleton, pError);
    });
}

Ptr<DataStream> BuildBlendGraph(const std::string& path, const std::string& name) {
    return BuildFromTextSource<BlendGraph>(path, name, &BuildBlendGraphFromJson);
}

Ptr<DataStream> BuildBlendGraphManager(const std::string& path, const std::string& name) {
    return BuildFromTextSource<BlendGraphManager>(path, name, &BuildBlendGraphManagerFromJson);
}

// The three numbers of a JSON array into `pOut`; false when it is not one.
bool ReadParticleVector(yajl_val value, Vector3* pOut) {
    if (value == nullptr)
        return true;
    if (!YAJL_IS_ARRAY(value) || value->u.array.len != 3)
        return false;
    float* parts[3] = {&pOut->x, &pOut->y, &pOut->z};
    for (size_t i = 0; i < 3; ++i) {
        if (!YAJL_IS_NUMBER(value->u.array.values[i]))
            return false;
        *parts[i] = float(YAJL_GET_DOUBLE(value->u.array.values[i]));
    }
    return true;
}

// Rows of twelve numbers into a new samples table; null with `pError` filled on a fault.
ParticlePropertySamples* ReadParticleSamples(yajl_val rows, std::string* pError) {
    if (!YAJL_IS_ARRAY(rows) || rows->u.array.len == 0) {
        *pError = "samples: a list of rows expected";
        return nullptr;
    }
    auto* samples = new ParticlePropertySamples();
    samples->Resize(int32_t(rows->u.array.len));
    for (size_t i = 0; i < rows->u.array.len; ++i) {
        yajl_val row = rows->u.array.values[i];
        if (!YAJL_IS_ARRAY(row) || row->u.array.len != size_t(ParticlePropertySamples::kFloatsPerSample)) {
            *pError = "samples: each row holds twelve numbers";
            delete samples;
            return nullptr;
        }
        for (size_t k = 0; k < row->u.array.len; ++k) {
            if (!YAJL_IS_NUMBER(row->u.array.values[k])) {
                *pError = "samples: each row holds twelve numbers";
                delete samples;
                return nullptr;
            }
            samples->GetSamples()[i].mValues[k] = float(YAJL_GET_DOUBLE(row->u.array.values[k]));
        }
    }
    return samples;
}

bool ReadParticleAnimations(yajl_val root, ParticleProperties& properties, std::string* pError) {
    const char* animationsPath[] = {"animations", nullptr};
    yajl_val animations = yajl_tree_get(root, animationsPath, yajl_t_array);
    if (animations == nullptr) {
        *pError = "an object with a list \"animations\" expected";
        return false;
    }
    for (size_t i = 0; i < animations->u.array.len; ++i) {
        yajl_val entry = animations->u.array.values[i];
        const char* namePath[] = {"name", nullptr};
        const char* minPath[] = {"positionMin", nullptr};
        const char* maxPath[] = {"positionMax", nullptr};
        const char* samplesPath[] = {"samples", nullptr};
        yajl_val name = yajl_tree_get(entry, namePath, yajl_t_string);
        if (name == nullptr) {
            *pError = "animation " + std::to_string(i) + ": a \"name\" expected";
            return false;
        }
        ParticleProperties::Animation* animation = properties.mAnimations.AddElement();
        animation->mName = Symbol(YAJL_GET_STRING(name));
        if (!ReadParticleVector(yajl_tree_get(entry, minPath, yajl_t_any), &animation->mParams.mPositionMin) ||
            !ReadParticleVector(yajl_tree_get(entry, maxPath, yajl_t_any), &animation->mParams.mPositionMax)) {
            *pError = "animation " + std::to_string(i) + ": positions are lists of three numbers";
            return false;
        }
        if (yajl_val rows = yajl_tree_get(entry, samplesPath, yajl_t_any)) {
            ParticlePropertySamples* samples = ReadParticleSamples(rows, pError);
            if (samples == nullptr)
                return false;
            properties.SetSamples(int32_t(i), samples);
        }
    }
    return true;
}

Ptr<DataStream> BuildParticleProperties(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return Ptr<DataStream>();
    }
    char parseError[256] = {};
    yajl_val root = JsonTreeParse(text, parseError, sizeof(parseError));
    if (root == nullptr) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), parseError);
        return Ptr<DataStream>();
    }
    ParticleProperties properties;
    properties.mName = String(name.c_str());
    std::string error;
    const bool read = ReadParticleAnimations(root, properties, &error);
    yajl_tree_free(root);
    if (!read) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return Ptr<DataStream>();
    }
    return WriteMetaStream(properties, name);
}

// The parts of a language database source while it is read.
struct LanguageSource {
    LanguageDB mDatabase;
    LanguageRes* mpLine = nullptr;
    bool mbNumbered = false;
};

// A number of the statement's rest in [low, high]; false (with the message) otherwise.
bool ReadNumber(const std::string& text, long low, long high, long* pOut, std::string* pError) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) {
        *pError = "'" + text + "' is no number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    *pOut = value;
    return true;
}

// The tag of "<language>[+<flag>...]": the language's index and the flags' bits.
bool ReadLanguageTag(const std::string& text, const LocalizationRegistry& registry, LocalizeInfo* pOut,
                     std::string* pError) {
    size_t start = 0;
    *pOut = LocalizeInfo();
    for (bool first = true;; first = false) {
        const size_t plus = text.find('+', start);
        const std::string part = Trim(text.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        int32_t number = -1;
        if (first ? !pOut->SetLanguageFromName(Symbol(part.c_str()))
                  : !registry.FindFlagIndex(Symbol(part.c_str()), number) || !pOut->SetFlag(number, true)) {
            *pError = std::string(first ? "no language named '" : "no flag named '") + part + "'";
            return false;
        }
        if (plus == std::string::npos)
            return true;
        start = plus + 1;
    }
}

bool ApplyLanguageStatement(const std::string& line, LanguageSource& source, std::string* pError) {
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : Trim(line.substr(space + 1));
    LanguageDB& db = source.mDatabase;
    long number = 0;
    if (word == "project" || word == "database") {
        if (source.mbNumbered) {
            *pError = "'" + word + "' must come before the lines";
            return false;
        }
        if (!ReadNumber(rest, 1, word == "project" ? 2047 : 511, &number, pError))
            return false;
        if (word == "project")
            db.mProjectID = static_cast<uint32_t>(number);
        else
            db.miUniqueID = static_cast<int32_t>(number);
        return true;
    }
    const size_t equals = rest.find('=');
    const std::string key = Trim(rest.substr(0, equals));
    const std::string value = equals == std::string::npos ? std::string() : Trim(rest.substr(equals + 1));
    if (word == "flag") {
        if (equals == std::string::npos) {
            *pError = "'flag <name> = <number>' expected";
            return false;
        }
        if (!ReadNumber(value, 0, LocalizeInfo::kFlagCount - 1, &number, pError))
            return false;
        db.mRegistry.AddFlag(Symbol(key.c_str()), static_cast<int32_t>(number));
        return true;
    }
    if (word == "line") {
        if (db.mProjectID == 0 || db.miUniqueID <= 0) {
            *pError = "'project' and 'database' must come before the lines";
            return false;
        }
        if (!ReadNumber(rest, 1, 4095, &number, pError))
            return false;
        const uint32_t id = LanguageResID::Compose(db.mProjectID, static_cast<uint32_t>(db.miUniqueID),
                                                   static_cast<uint32_t>(number));
        if (db.mLanguageResources.find(id) != db.mLanguageResources.end()) {
            *pError = "line " + rest + " is there already";
            return false;
        }
        source.mbNumbered = true;
        source.mpLine = &db.mLanguageResources[id];
        source.mpLine->mID = id;
        return true;
    }
    LanguageRes* current = source.mpLine;
    if (current == nullptr) {
        *pError = "'line <index>' expected first";
        return false;
    }
    if (word == "name") {
        current->mResName = Symbol(rest.c_str());
    } else if (word == "voice") {
        current->mhVoiceData.SetObject(Symbol(rest.c_str()));
        current->mFlags.Set(eLanguageRes_IsVoiced);
    } else if (word == "animation") {
        current->mhAnimation.SetObject(Symbol(rest.c_str()));
    } else if (word == "alias") {
        if (!ReadNumber(rest, 1, 4095, &number, pError))
            return false;
        current->mIDAlias = LanguageResID::Compose(db.mProjectID, static_cast<uint32_t>(db.miUniqueID),
                                                   static_cast<uint32_t>(number));
    } else if (word == "silent") {
        current->mFlags.Set(eLanguageRes_IsSilent);
    } else if (word == "text" || word == "prefix") {
        LocalizeInfo tag;
        if (equals == std::string::npos) {
            *pError = "'" + word + " <language> = <text>' expected";
            return false;
        }
        if (!ReadLanguageTag(key, db.mRegistry, &tag, pError))
            return false;
        LanguageResLocal* entry = current->GetOrAddLocalData(tag, true);
        (word == "text" ? entry->mText : entry->mPrefix) = String(value.c_str());
    } else {
        *pError = "unknown statement '" + word + "'";
        return false;
    }
    return true;
}

// A line is found by its number alone, which its project and database numbers compose: two
// sources with lines under the same pair would have the engine answer one's line for the
// other's (whichever database was asked last), so the second is refused.
bool ClaimLanguageNumbers(const std::string& path, const LanguageDB& database) {
    if (database.mLanguageResources.empty())
        return true;
    static std::map<std::pair<uint32_t, int32_t>, std::string> claimed;
    const auto [at, fresh] = claimed.emplace(std::make_pair(database.mProjectID, database.miUniqueID), path);
    if (fresh || at->second == path)
        return true;
    std::fprintf(stderr, "%s: project %u database %d already holds the lines of %s\n", path.c_str(),
                 database.mProjectID, database.miUniqueID, at->second.c_str());
    return false;
}

Ptr<DataStream> BuildLanguageDatabase(const std::string& path, const std::string& name) {
    LanguageSource source;
    if (!ReadSource(path, [&](const std::string& line, std::string* pError) {
            return ApplyLanguageStatement(line, source, pError);
        }))
        return Ptr<DataStream>();
    if (!ClaimLanguageNumbers(path, source.mDatabase))
        return Ptr<DataStream>();
    return WriteMetaStream(source.mDatabase, name);
}

// A classic language database source ("*.langdb.txt"): its lines, each opened by
// "line <number>" and followed by "prefix <text>", "text <text>", "voice <file>",
// "animation <file>", "voiced", "silent", "noanim" or "shared".
bool ApplyClassicLanguageStatement(const std::string& line, LanguageDatabase& database, LanguageResource** ppLine,
                                   std::string* pError) {
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : Trim(line.substr(space + 1));
    if (word == "line") {
        long number = 0;
        if (!ReadNumber(rest, 1, 0x7FFFFFFF, &number, pError))
            return false;
        if (database.mLanguageResources.find(static_cast<int>(number)) != database.mLanguageResources.end()) {
            *pError = "line " + rest + " is there already";
            return false;
        }
        *ppLine = &database.mLanguageResources[static_cast<int>(number)];
        (*ppLine)->SetId(static_cast<int32_t>(number));
        return true;
    }
    LanguageResource* current = *ppLine;
    if (current == nullptr) {
        *pError = "'line <number>' expected first";
        return false;
    }
    if (word == "prefix") {
        current->SetPrefix(String(rest.c_str()));
    } else if (word == "text") {
        current->SetText(String(rest.c_str()));
    } else if (word == "voice") {
        current->mhVoiceData.SetObject(Symbol(rest.c_str()));
    } else if (word == "animation") {
        current->mhAnimation.SetObject(Symbol(rest.c_str()));
    } else if (word == "voiced" || word == "silent") {
        current->mFlags.Set(word == "voiced" ? LanguageResource::kIsVoiced : LanguageResource::kIsSilent);
    } else if (word == "noanim") {
        current->mbNoAnim = true;
    } else if (word == "shared") {
        current->mShared = true;
    } else {
        *pError = "unknown statement '" + word + "'";
        return false;
    }
    return true;
}

// The classic database the project plays in, current while the later inputs bind their
// line records (chores and dialogs name them "<number>.langres"): the default game
// language's when the inputs hold it, else the first one given (ChooseProjectLanguageDatabase).
std::string gProjectLanguageDatabase;

void ChooseProjectLanguageDatabase(int first, int argc, char** argv) {
    for (int i = first; i < argc; ++i) {
        std::string name = BaseName(argv[i]);
        if (!EndsWith(name, ".langdb.txt"))
            continue;
        name.resize(name.size() - 4);
        if (gProjectLanguageDatabase.empty() || String(name.c_str()).EqualsNoCase("English.langdb"))
            gProjectLanguageDatabase = name;
    }
}

Ptr<DataStream> BuildClassicLanguageDatabase(const std::string& path, const std::string& name) {
    auto* database = new LanguageDatabase();
    database->mName = String(name.c_str());
    LanguageResource* line = nullptr;
    if (!ReadSource(path, [&](const std::string& text, std::string* pError) {
            return ApplyClassicLanguageStatement(text, *database, &line, pError);
        })) {
        delete database;
        return Ptr<DataStream>();
    }
    Ptr<DataStream> data = WriteMetaStream(*database, name);
    // The cache owns the database from here; it stays for the records bound later.
    HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name.c_str())), database,
                                                                  GetTypeDescription<LanguageDatabase>());
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    if (data && name == gProjectLanguageDatabase)
        Localization::SetLanguageDatabase(String(name.c_str()));
    return data;
}

Ptr<DataStream> BuildDialog(const std::string& path, const std::string& name) {
    DlgRegisterNodeAndChildClasses();
    Dlg dlg;
    dlg.mName = String(name.c_str());
    DlgSourceReader reader(dlg);
    const bool read = ReadSource(path, [&](const std::string& line, std::string* pError) {
        String error;
        if (reader.ApplyLine(String(line.c_str()), &error))
            return true;
        *pError = error.c_str();
        return false;
    });
    String error;
    if (read && !reader.Finish(&error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return Ptr<DataStream>();
    }
    if (!read || !ClaimLanguageNumbers(path, dlg.mLangDB))
        return Ptr<DataStream>();
    return WriteMetaStream(dlg, std::string(dlg.mName.c_str()));
}

// The resource is read back from written bytes before it goes into the archive, so a source
// the engine cannot load fails the build.
Ptr<DataStream> BuildClassicDialog(const std::string& path, const std::string& name) {
    DialogResource resource;
    resource.mName = String(name.c_str());
    DialogResourceSourceReader reader(resource);
    if (!ReadSource(path, [&](const std::string& line, std::string* pError) {
            String error;
            if (reader.ApplyLine(String(line.c_str()), &error))
                return true;
            *pError = error.c_str();
            return false;
        }))
        return Ptr<DataStream>();
    Ptr<DataStream> data = WriteMetaStream(resource, name);
    if (!data)
        return data;
    MetaStream check;
    DialogResource readBack;
    const bool readable = check.OpenOnStream(data, eMetaStream_Read, MetaStreamOpenParams()) &&
                          Meta_SerializeFull(&check, &readBack, GetTypeDescription<DialogResource>()) == eMetaOp_Succeed;
    check.Close();
    if (!readable || readBack.mResLines.size() != resource.mResLines.size()) {
        std::fprintf(stderr, "%s: the written dialog resource does not read back\n", path.c_str());
        return Ptr<DataStream>();
    }
    return WriteMetaStream(resource, name);  // a fresh stream: the check consumed the first
}

Ptr<DataStream> BytesAsStream(const std::vector<uint8_t>& bytes, const std::string& name, const std::string& path);

Ptr<DataStream> BuildSoundBank(const std::string& path, const std::string& name) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!SoundBankSource::Build(path, &bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return Ptr<DataStream>();
    }
    return BytesAsStream(bytes, name, path);
}

// A held byte block as a stream named `name`; null, reported, when it cannot be held.
Ptr<DataStream> BytesAsStream(const std::vector<uint8_t>& bytes, const std::string& name, const std::string& path) {
    Ptr<DataStream> stream = DataStreamMemory::CreateNamed(Symbol(name.c_str()));
    DataStreamOp op;
    op.mpBuffer = const_cast<uint8_t*>(bytes.data());
    op.mSize = bytes.size();
    if (!stream || !stream->Write(op) || op.mDone != bytes.size()) {
        std::fprintf(stderr, "%s: cannot hold the file in memory\n", path.c_str());
        return Ptr<DataStream>();
    }
    return stream;
}

// "tone <hertz> <seconds> [rate <hertz>]": a mono sine at half amplitude as a WAV file.
Ptr<DataStream> BuildTone(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line) && (line.empty() || line[0] == '#')) {
    }
    std::istringstream words(line);
    std::string keyword, rateWord;
    float hertz = 0.0f, seconds = 0.0f;
    int32_t rate = 48000;
    words >> keyword >> hertz >> seconds;
    if (words >> rateWord && rateWord == "rate")
        words >> rate;
    std::vector<uint8_t> bytes;
    if (keyword != "tone" || !(hertz > 0.0f) || !(seconds > 0.0f) || seconds > 600.0f || rate < 8000 ||
        rate > 192000 || !SoundBankSource::MakeTone(hertz, seconds, SoundBankFormat::eWav, rate, 1, &bytes)) {
        std::fprintf(stderr, "%s: a tone is \"tone <hertz> <seconds> [rate <hertz>]\" (up to 600 s, 8000-192000 Hz)\n",
                     path.c_str());
        return Ptr<DataStream>();
    }
    return BytesAsStream(bytes, name, path);
}

// "tone <hertz> <seconds> [rate <hertz>]" in a ".vox.txt": the tone as Speex-coded voice data.
Ptr<DataStream> BuildVoiceTone(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    VoiceData voice;
    std::string error;
    if (!in || !BuildVoiceToneFromText(text.str(), voice, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), in ? error.c_str() : "cannot read");
        return Ptr<DataStream>();
    }
    return WriteMetaStream(voice, name);
}

Ptr<DataStream> OpenAsIs(const std::string& path) {
    Ptr<DataStream> stream = DataStreamFile::Open(String(path.c_str()), ePlatformFile_Read, ePlatformFile_OpenExisting);
    if (!stream)
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
    return stream;
}

// A movie source ("*.mkv.txt", see MovieSource.h) becomes the Matroska movie it describes: the
// encoder writes a temporary file, read back into memory and removed.
Ptr<DataStream> BuildMovie(const std::string& path) {
    char temporary[] = "/tmp/playhost_movie_XXXXXX";
    const int descriptor = mkstemp(temporary);
    if (descriptor < 0) {
        std::fprintf(stderr, "%s: no temporary file for the movie\n", path.c_str());
        return Ptr<DataStream>();
    }
    close(descriptor);
    Ptr<DataStream> data;
    if (const std::string error = EncodeMovieSource(path, temporary); !error.empty())
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    else if (Ptr<DataStream> file = OpenAsIs(temporary))
        data = DataStreamMemory::LoadStream(file);
    std::remove(temporary);
    return data;
}

// The pass that builds `path`: module sets ("module_*.prop.txt", with or without the module's
// defaults) (0) before the other property sets and the classic language databases (1), which
// may inherit them, before everything else (2), which may bind their line records. Classic
// dialogs come last (3): their read-back converts style-guide references by the guides built.
int BuildPass(const std::string& path) {
    const std::string base = BaseName(path);
    if (FindParticleModuleDefaults(base) != nullptr || (base.rfind("module_", 0) == 0 && EndsWith(base, ".prop.txt")))
        return 0;
    if (EndsWith(path, ".dlg.txt"))
        return 3;
    return EndsWith(path, ".prop.txt") || EndsWith(path, ".langdb.txt") ? 1 : 2;
}

// A material source ("rock.material.txt", GameData/MaterialSource.h) becomes the material set
// "rock.prop", kept in the handle cache so that later materials may nest it.
PropertySet* BuildMaterialSet(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto* set = new PropertySet();
    HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name.c_str())), set,
                                                                  GetTypeDescription<PropertySet>());
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    std::string error;
    const std::string stem = name.substr(0, name.size() - std::string(".prop").size());
    if (!BuildMaterialFromText(text.str(), stem, *set, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return nullptr;
    }
    return set;
}

Ptr<DataStream> BuildMaterial(const std::string& path, const std::string& name) {
    PropertySet* set = BuildMaterialSet(path, name);
    return set != nullptr ? WriteMetaStream(*set, name) : Ptr<DataStream>();
}

// --material-keys: the programs the materials among `inputs` are drawn with, one line each
// ("<effect type> 0x<material key> <material> <pass>", each effect type and key once), for the
// effect package tool to write; the list replaces `output` once whole.
int WriteMaterialKeyList(const std::string& output, const std::vector<std::string>& inputs) {
    std::string text = "# The material keys of the game data: effect type, key, material, pass.\n";
    std::vector<std::pair<int32_t, uint64_t>> seen;
    for (const std::string& path : inputs) {
        std::string name = BaseName(path);
        if (!EndsWith(name, ".material.txt"))
            continue;
        name = name.substr(0, name.size() - std::string(".material.txt").size()) + ".prop";
        PropertySet* set = BuildMaterialSet(path, name);
        if (set == nullptr)
            return 1;
        for (const MaterialProgramKey& key : ListMaterialProgramKeys(*set)) {
            if (std::find(seen.begin(), seen.end(), std::make_pair(key.mEffectType, key.mMaterialKey)) != seen.end())
                continue;
            seen.emplace_back(key.mEffectType, key.mMaterialKey);
            char line[256];
            std::snprintf(line, sizeof(line), "%d 0x%016llx %s %s\n", key.mEffectType,
                          static_cast<unsigned long long>(key.mMaterialKey), name.c_str(), key.mpPassName);
            text += line;
        }
    }
    const std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush()) {
            std::fprintf(stderr, "%s: cannot write\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", output.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

// A walk-box source ("*.wbox.txt", GameData/WalkBoxSource.h) becomes a ".wbox" file.
Ptr<DataStream> BuildWalkBoxes(const std::string& path, const std::string& name) {
    return BuildFromTextSource<WalkBoxes>(path, name, [](const std::string& text, WalkBoxes& boxes, std::string* pError) {
        return BuildWalkBoxesFromText(text, boxes, pError);
    });
}

// Sprite-sheet and overlay sources ("*.sprite.txt", "*.overlay.txt", GameData/OverlaySource.h)
// become ".sprite" and ".overlay" files.
Ptr<DataStream> BuildSpriteSheet(const std::string& path, const std::string& name) {
    return BuildFromTextSource<ParticleSprite>(path, name, [](const std::string& text, ParticleSprite& sheet,
                                                              std::string* pError) {
        return BuildSpriteSheetFromText(text, sheet, pError);
    });
}

Ptr<DataStream> BuildOverlay(const std::string& path, const std::string& name) {
    return BuildFromTextSource<K3OverlayData>(path, name, [](const std::string& text, K3OverlayData& overlay,
                                                              std::string* pError) {
        return BuildOverlayFromText(text, overlay, pError);
    });
}

// A PNG picture ("*.png") becomes a ".d3dtx" texture of the same base name.
Ptr<DataStream> BuildTexture(const std::string& path, const std::string& name) {
    K3Texture texture;
    std::string error;
    if (!BuildTextureFromPng(path, name, texture, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return Ptr<DataStream>();
    }
    return WriteMetaStream(texture, name);
}

bool ReadWholeFile(const std::string& path, std::string* pText);

// A style guide source ("*.style.json", GameData/StyleSource.h) becomes a ".style" file, kept
// in the handle cache so that the classic dialogs' read-back finds the guides they name.
Ptr<DataStream> BuildStyleGuide(const std::string& path, const std::string& name) {
    std::string text, error;
    if (!ReadWholeFile(path, &text))
        return Ptr<DataStream>();
    auto* guide = new StyleGuide();
    if (!BuildStyleGuideFromJson(text, *guide, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        delete guide;
        return Ptr<DataStream>();
    }
    Ptr<DataStream> data = WriteMetaStream(*guide, name);
    HandleBase handle = HandleObjectCache::Get()->SetCachedObject(ResourceAddress(Symbol(name.c_str())), guide,
                                                                  GetTypeDescription<StyleGuide>());
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(true);
    return data;
}

// An agent map source ("*.amap.txt", GameData/AgentMapSource.h) becomes a ".amap" file.
Ptr<DataStream> BuildAgentMap(const std::string& path, const std::string& name) {
    return BuildFromTextSource<AgentMap>(path, name, [](const std::string& text, AgentMap& map, std::string* pError) {
        return BuildAgentMapFromText(text, map, pError);
    });
}

// The whole text of `path`; false (with a message) when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string* pText) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    *pText = text.str();
    return true;
}

// A lookup texture source ("random_lookup.lookup.txt", GameData/LookupTextureSource.h)
// becomes "random_lookup.d3dtx".
Ptr<DataStream> BuildLookupTexture(const std::string& path, const std::string& name) {
    std::string text, error;
    if (!ReadWholeFile(path, &text))
        return Ptr<DataStream>();
    K3Texture texture;
    if (!BuildLookupTextureFromText(text, name, texture, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return Ptr<DataStream>();
    }
    return WriteMetaStream(texture, name);
}

// A light-probe source ("harbour.probe.txt", GameData/LightProbeSource.h) becomes "harbour.probe".
Ptr<DataStream> BuildLightProbes(const std::string& path, const std::string& name) {
    std::string text, error;
    if (!ReadWholeFile(path, &text))
        return Ptr<DataStream>();
    LightProbeData probes;
    if (!BuildLightProbesFromText(text, name, probes, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return Ptr<DataStream>();
    }
    return WriteMetaStream(probes, name);
}

// An effect preload pack source ("harbour.fxpreload.txt", GameData/EffectPreloadSource.h)
// becomes "harbour.k3fxpreloadpack"; the material sources it names ("quay.prop" is read from
// "quay.material.txt") lie beside it.
Ptr<DataStream> BuildEffectPreloadPack(const std::string& path, const std::string& name) {
    std::string text, error;
    if (!ReadWholeFile(path, &text))
        return Ptr<DataStream>();
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::vector<std::unique_ptr<PropertySet>> sets;
    auto find = [&](const std::string& set) -> PropertySet* {
        std::string source;
        if (!EndsWith(set, ".prop") || set.find('/') != std::string::npos ||
            !ReadWholeFile(folder + set.substr(0, set.size() - 5) + ".material.txt", &source))
            return nullptr;
        sets.push_back(std::make_unique<PropertySet>());
        std::string materialError;
        return BuildMaterialFromText(source, set.substr(0, set.size() - 5), *sets.back(), &materialError)
                   ? sets.back().get()
                   : nullptr;
    };
    std::vector<uint8_t> bytes;
    if (!BuildEffectPreloadPackFromText(text, find, &bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return Ptr<DataStream>();
    }
    return BytesAsStream(bytes, name, path);
}

// A mesh source ("quay.mesh.json", GameData/MeshSource.h) becomes "quay.d3dmesh"; the skeleton
// source it names is read from the mesh source's own folder.
Ptr<DataStream> BuildMesh(const std::string& path, const std::string& name) {
    std::string text, skeletonText, error;
    if (!ReadWholeFile(path, &text))
        return Ptr<DataStream>();
    const std::string skeleton = GetMeshSkeletonSource(text);
    if (!skeleton.empty()) {
        const size_t slash = path.find_last_of('/');
        const std::string skeletonPath = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + skeleton;
        if (skeleton.find('/') != std::string::npos) {
            std::fprintf(stderr, "%s: the skeleton source must lie beside the mesh source\n", path.c_str());
            return Ptr<DataStream>();
        }
        if (!ReadWholeFile(skeletonPath, &skeletonText))
            return Ptr<DataStream>();
    }
    D3DMesh mesh;
    if (!BuildMeshFromJson(text, name, skeleton.empty() ? nullptr : &skeletonText, mesh, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return Ptr<DataStream>();
    }
    return WriteMetaStream(mesh, name);
}

// Builds one input; its resource name goes to `pName`.
Ptr<DataStream> BuildInput(const std::string& path, std::string* pName) {
    std::string& name = *pName;
    name = BaseName(path);
    Ptr<DataStream> data;
    if (const ParticleModuleDefaults* module = FindParticleModuleDefaults(name)) {
        name.resize(name.size() - 4);
        data = BuildParticleModuleSet(path, name, *module);
    } else if (EndsWith(name, ".prop.txt")) {
        name.resize(name.size() - 4);
        data = BuildPropertySet(path, name);
    } else if (EndsWith(name, ".bank.txt")) {
        name.resize(name.size() - 4);
        data = BuildSoundBank(path, name);
    } else if (EndsWith(name, ".wav.txt")) {
        name.resize(name.size() - 4);
        data = BuildTone(path, name);
    } else if (EndsWith(name, ".vox.txt")) {
        name.resize(name.size() - 4);
        data = BuildVoiceTone(path, name);
    } else if (EndsWith(name, ".scene.txt")) {
        name.resize(name.size() - 4);
        data = BuildScene(path, name);
    } else if (EndsWith(name, ".chore.json")) {
        name.resize(name.size() - 5);
        data = BuildChore(path, name);
    } else if (EndsWith(name, ".anm.json")) {
        name.resize(name.size() - 5);
        data = BuildAnimation(path, name);
    } else if (EndsWith(name, ".skl.json")) {
        name.resize(name.size() - 5);
        data = BuildSkeleton(path, name);
    } else if (EndsWith(name, ".bgh.json")) {
        name.resize(name.size() - 5);
        data = BuildBlendGraph(path, name);
    } else if (EndsWith(name, ".amap.txt")) {
        name.resize(name.size() - 4);
        data = BuildAgentMap(path, name);
    } else if (EndsWith(name, ".style.json")) {
        name.resize(name.size() - 5);
        data = BuildStyleGuide(path, name);
    } else if (EndsWith(name, ".tmap.json")) {
        name.resize(name.size() - 5);
        data = BuildFromTextSource<TransitionMap>(path, name, &BuildTransitionMapFromJson);
    } else if (EndsWith(name, ".bgm.json")) {
        name.resize(name.size() - 5);
        data = BuildBlendGraphManager(path, name);
    } else if (EndsWith(name, ".landb.txt")) {
        name.resize(name.size() - 4);
        data = BuildLanguageDatabase(path, name);
    } else if (EndsWith(name, ".langdb.txt")) {
        name.resize(name.size() - 4);
        data = BuildClassicLanguageDatabase(path, name);
    } else if (EndsWith(name, ".imap.txt")) {
        name.resize(name.size() - 4);
        data = BuildInputMapper(path, name);
    } else if (EndsWith(name, ".dlog.txt")) {
        name.resize(name.size() - 4);
        data = BuildDialog(path, name);
    } else if (EndsWith(name, ".dlg.txt")) {
        name.resize(name.size() - 4);
        data = BuildClassicDialog(path, name);
    } else if (EndsWith(name, ".particle.json")) {
        name.resize(name.size() - 5);
        data = BuildParticleProperties(path, name);
    } else if (EndsWith(name, ".wbox.txt")) {
        name.resize(name.size() - 4);
        data = BuildWalkBoxes(path, name);
    } else if (EndsWith(name, ".material.txt")) {
        name.resize(name.size() - std::string(".material.txt").size());
        name += ".prop";
        data = BuildMaterial(path, name);
    } else if (EndsWith(name, ".sprite.txt")) {
        name.resize(name.size() - 4);
        data = BuildSpriteSheet(path, name);
    } else if (EndsWith(name, ".overlay.txt")) {
        name.resize(name.size() - 4);
        data = BuildOverlay(path, name);
    } else if (EndsWith(name, ".mesh.json")) {
        name.resize(name.size() - std::string(".mesh.json").size());
        name += ".d3dmesh";
        data = BuildMesh(path, name);
    } else if (EndsWith(name, ".probe.txt")) {
        name.resize(name.size() - 4);
        data = BuildLightProbes(path, name);
    } else if (EndsWith(name, ".fxpreload.txt")) {
        name.resize(name.size() - std::string(".fxpreload.txt").size());
        name += ".k3fxpreloadpack";
        data = BuildEffectPreloadPack(path, name);
    } else if (EndsWith(name, ".mkv.txt")) {
        name.resize(name.size() - 4);
        data = BuildMovie(path);
    } else if (EndsWith(name, ".lookup.txt")) {
        name.resize(name.size() - std::string(".lookup.txt").size());
        name += ".d3dtx";
        data = BuildLookupTexture(path, name);
    } else if (EndsWith(name, ".png")) {
        name.resize(name.size() - 4);
        name += ".d3dtx";
        data = BuildTexture(path, name);
    } else {
        data = OpenAsIs(path);
    }
    return data;
}

// Writes the built `data` as the file `folder`/`name` (through a temporary file).
bool WriteLooseFile(const std::string& folder, const std::string& name, const Ptr<DataStream>& data) {
    std::vector<char> bytes(static_cast<size_t>(data->GetSize()));
    DataStreamOp op;
    op.mpBuffer = bytes.data();
    op.mSize = bytes.size();
    if (!bytes.empty() && (!data->Read(op) || op.mDone != bytes.size()))
        return false;
    const std::string path = folder + "/" + name;
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool AddInput(KVArchiveWriter& writer, const std::string& path) {
    std::string name;
    Ptr<DataStream> data = BuildInput(path, &name);
    return data && writer.AddResource(String(name.c_str()), data);
}

// The dialog system's module files (WriteDlgModulePropertyDefaults), the dialog and logic-item
// modules' files, the chore recorder's empty module set (the renderable module's parent) and
// the project's settings: an empty "project.prop" and the auto-acting part
// "project_auto_acting.prop" (which carries "Use New Style Idles"), written into a fresh folder
// with their defaults and packed as they are, in name order so two builds are alike. A file an
// input built already stays the input's.
bool AddDialogModuleDefaults(KVArchiveWriter& writer) {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "playhost-dlg-modules-XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "the dialog module files: no temporary folder\n");
        return false;
    }
    {
        Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation_Directory::Create(
            Symbol("<DialogModules>/"), String((pattern + "/").c_str()), false);
        if (location) {
            WriteDlgModulePropertyDefaults(location);
            WriteDialogModuleDefaults(location);
            WriteLogicItemModuleDefaults(location);
            WriteAutoActingDefaults(location);
            PropertySet project;
            GameEngine::WritePropertySetFile(*location, String("project.prop"), project);
            PropertySet chorecorder;  // no keys: the renderable module's set names it its parent
            GameEngine::WritePropertySetFile(*location, String(RenderObject_Mesh::kParentModuleFile), chorecorder);
        }
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(pattern, error))
        if (!writer.HasResource(Symbol(entry.path().filename().string().c_str())))
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    bool ok = !files.empty();
    for (const std::string& file : files)
        ok = ok && AddInput(writer, file);
    std::filesystem::remove_all(pattern, error);
    if (!ok)
        std::fprintf(stderr, "the dialog module files: cannot build or add\n");
    return ok;
}

// The chore recorder's empty module set, kept in the handle cache for the whole build: the
// renderable module's set names it as its parent, so sources inheriting that module find it
// (the archive gets its file with the engine's module files, AddDialogModuleDefaults).
void CacheChoreRecorderModuleSet() {
    HandleBase handle = HandleObjectCache::Get()->SetCachedObject(
        ResourceAddress(Symbol(RenderObject_Mesh::kParentModuleFile)), new PropertySet(),
        GetTypeDescription<PropertySet>());
    if (HandleObjectInfo* info = handle.GetHandleObjectInfo())
        info->SetNonPurgable(true);
}

// Writes one bank file beside the archive's way: a temporary file renamed over the old one.
int WriteSoundBankFile(const std::string& output, const std::string& source) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!SoundBankSource::Build(source, &bytes, &error)) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), error.c_str());
        return 1;
    }
    const std::string temporary = output + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file == nullptr || std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::remove(temporary.c_str());
        std::fprintf(stderr, "%s: cannot write\n", output.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--bank")
        return WriteSoundBankFile(argv[2], argv[3]);
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <archive.kvarch> <input>...\n       %s --bank <name.bank> <name.bank.txt>\n"
                     "       %s --files <folder> <input>...\n       %s --material-keys <list.txt> <input>...\n",
                     argv[0], argv[0], argv[0], argv[0]);
        return 1;
    }
    // The services the meta stream and container writers run on: stream jobs, page caches,
    // the data cipher and the handle cache (parents are stored as handles).
    ThreadRegistry::Initialize();
    KVAllocator::Setup();
    AsyncHeap::Create();
    CachePageAllocator::CreateGlobal();
    SymbolTable::Create();  // the names console lines print (a resource that fails to load)
    // Every type a source can name is known before the first source is read, as in the
    // program: a chore's "lang" line was found only once a dialog had been built before it.
    Animation_ProvideStartupRows();
    Acting_ProvideStartupRows();
    Dialog_ProvideStartupRows();
    Sound_ProvideStartupRows();
    Voice_ProvideStartupRows();
    Particles_ProvideStartupRows();
    Meta_RegisterAllTypes();
    Meta_RegisterResourceOperations();
    Chore_RegisterTypes();
    GetTypeDescription<KeyframedValue<float>>();  // the control curves of chore resources
    if (!JobScheduler::Initialize(2) || !DataStreamContainerCache::Create() || !BlowfishCipher::InitDefault() ||
        !HandleObjectCache::Create()) {
        std::fprintf(stderr, "%s: the engine services did not start\n", argv[0]);
        return 1;
    }
    int result = 0;
    CacheChoreRecorderModuleSet();
    ChooseProjectLanguageDatabase(2, argc, argv);
    if (std::string(argv[1]) == "--material-keys") {
        // Module sets first: materials may nest or inherit them.
        std::vector<std::string> materials;
        for (int i = 3; i < argc; ++i) {
            std::string name;
            if (BuildPass(argv[i]) == 0 && !BuildInput(argv[i], &name))
                result = 1;
            else if (BuildPass(argv[i]) != 0)
                materials.push_back(argv[i]);
        }
        if (result == 0 && argc > 2)
            result = WriteMaterialKeyList(argv[2], materials);
    } else if (std::string(argv[1]) == "--files") {
        for (int pass = 0; pass < 4 && argc > 3; ++pass) {
            for (int i = 3; i < argc && result == 0; ++i) {
                std::string name;
                Ptr<DataStream> data;
                if (BuildPass(argv[i]) == pass &&
                    (!(data = BuildInput(argv[i], &name)) || !WriteLooseFile(argv[2], name, data))) {
                    std::fprintf(stderr, "%s: cannot build or write\n", argv[i]);
                    result = 1;
                }
            }
        }
    } else {
        KVArchiveWriter writer;
        // Module sets first, then the other property sets (in the order given), then everything
        // that may inherit them.
        for (int pass = 0; pass < 4; ++pass) {
            for (int i = 2; i < argc && result == 0; ++i) {
                if (BuildPass(argv[i]) == pass && !AddInput(writer, argv[i]))
                    result = 1;
            }
        }
        if (result == 0 && !AddDialogModuleDefaults(writer))
            result = 1;
        const std::string archive = argv[1];
        const std::string temporary = archive + ".tmp";
        if (result == 0) {
            Ptr<DataStream> file = DataStreamFile::Open(String(temporary.c_str()), ePlatformFile_Read | ePlatformFile_Write,
                                                        ePlatformFile_CreateAlways);
            if (!file || writer.Write(file, true, false, 0) == 0) {
                std::fprintf(stderr, "%s: cannot write\n", temporary.c_str());
                result = 1;
            }
        }
        // The archive replaces the old one only once it is whole.
        if (result == 0 && std::rename(temporary.c_str(), archive.c_str()) != 0) {
            std::fprintf(stderr, "%s: cannot write\n", archive.c_str());
            result = 1;
        }
    }
    LanguageDatabase::ReleaseCurrent();
    HandleObjectCache::Destroy();
    BlowfishCipher::ReleaseDefault();
    DataStreamContainerCache::Destroy();
    CachePageAllocator::DestroyGlobal();
    JobScheduler::Shutdown();
    AsyncHeap::Destroy();
    KVAllocator::Teardown();
    return result;
}
