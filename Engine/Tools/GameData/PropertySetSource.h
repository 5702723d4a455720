#pragma once
// One statement of a readable property-set source ("*.prop.txt", and each agent's lines in a
// "*.scene.txt"), applied to a property set:
//
//     parent module_scene.prop            the set inherits this set (one already cached)
//     float Speed = 2.5                   a key and its value: float, int, bool, string,
//     strings Shells = cockle, whelk      texts separated by commas (a DCArray<String>),
//     symbols Affector - Groups = rope, sea   names separated by commas (a Set<Symbol>),
//     color Env - Fog Color = 0.5, 0.6, 0.7     a Color (a fourth number: alpha, else 1),
//     vector3 LightProbe - Extents Min = -4, 0, -4   a Vector3,
//     vector2 Fullscreen Size = 640, 360  a Vector2,
//     enum EnvLight - Type = 2            a number for an enum or flags key of a parent set,
//     animorchore Walk Animation - Idle = crab_idle.anm   an AnimOrChore (".anm" or ".chore"),
//     idleslot Idle Defaults: Background Slot = -998   an idle slot's defaults (IdleSlotDefaults)
//         with that base priority,
//     skeleton Skeleton File = crab.skl   a skeleton handle (Handle<Skeleton>),
//     sound Sound Ambience - Wav Filename (Legacy) = surf.wav   a sound handle (Handle<SoundData>),
//     sounds Footsteps - Sound files = step1.wav, step2.wav   sound handles separated by commas
//         (a DCArray<Handle<SoundData>>),
//     walkboxes Footstep Walk Boxes = quay.wbox   a walk-box handle (Handle<WalkBoxes>),
//     mesh D3D Mesh = lighthouse.d3dmesh  a mesh handle (Handle<D3DMesh>),
//     meshes Meshes = hull.d3dmesh, mast.d3dmesh   mesh handles separated by commas
//         (a DCArray<Handle<D3DMesh>>),
//     probe LightEnv Probe Data = harbour.probe   a light-probe handle (Handle<LightProbeData>),
//     dialog Text Dialog 2.0 File = intro.dlog   a dialog handle (Handle<Dlg>),
//     texture Cursor Texture = arrow.d3dtx   a texture handle (Handle<K3Texture>),
//     props Rollover Cursor Props = hand.prop   a property-set handle (Handle<PropertySet>).
//     balljoint Elbow L = bend 60; rotation parent 90 -1        a BallJointKey,
//     hingejoint Knee L = bend 10 120; length 1 0.5 rest        a HingeJointKey: the fields
//         bend (one angle, two for a hinge: in and out), length <node> <parent inverse mass>
//         [rest], nolength, translation and rotation <world|root|parent> <velocity>
//         <acceleration>, separated by ';'; none gives the key's defaults.
//
// The game-data tool reads its sources through it; a bad statement leaves the set as it was
// for that key and names the fault.
#include <string>

class PropertySet;

// False with `pError` filled when the statement is not one of the forms above.
bool ApplyPropertySetStatement(const std::string& line, PropertySet& set, std::string* pError);
