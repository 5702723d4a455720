#pragma once
// The readable source of a chore ("<name>.chore.json") and the Chore built from it.
//
//     {
//       "length": 6.0,                         seconds; computed from the blocks when absent
//       "flags": 4,                            chore flags (default 4: background loop)
//       "resources": [
//         { "name": "lighthouse_glow",         the resource's name (agents refer to it)
//           "type": "anm",                     the object's extension; none: an agent resource
//           "length": 3.0,                     the object's length when the object is not built here
//           "priority": 5, "enabled": true,
//           "blocks": [ { "start": 0, "end": 3, "looping": false, "scale": 1.0 } ],
//           "curves": [ { "name": "contribution", "kind": 2,
//                         "keys": [ [0, 0], [1, 1, "stepped"] ] } ] }  time, value, mode
//       ],
//       "agents": [ { "name": "lighthouse", "resources": ["lighthouse_glow"],
//                     "blocking": true } ]     with its (empty) blocking resource
//     }
//
// Unknown members are refused, so that a misspelt key does not go unnoticed.
//
// An animation's readable source ("<name>.anm.json") shares the reader: its length and its
// transform curves (translations; the rotation stays the identity), each a keyed value of
// Transform under its name:
//
//     { "length": 1.0,
//       "transforms": [ { "name": "relativeNode", "keys": [ [0, 0, 0, 1.2], [1, 0, 0, 1.2] ] } ] }
//
// It may also hold a keyed pose of several joints ("pose", one SkeletonPoseValue of the
// skeleton-pose kind): the joints it moves and, per key, its time and each joint's local
// transform, a translation [x, y, z] or a translation and a rotation [x, y, z, qx, qy, qz, qw].
// Translations are in bone lengths, as animation data keeps them: a skeleton instance scales
// them by the joint's rest bone length (a claw 0.5 from its parent at rest is [0.6, 0, 0.8]
// for (0.3, 0, 0.4)):
//
//       "pose": { "joints": ["claw_l", "claw_r"],
//                 "keys": [ [0, [0.6, 0, 0.8], [-0.6, 0, 0.8]], [1, [0.6, 0.4, 0.8], [-0.6, 0, 0.8]] ] }
//
// A skeleton's readable source ("<name>.skl.json") lists its joints, parents before children,
// each with its local rest transform ("pos", and "rot" as a quaternion), its parent and mirror
// joint by name and its resource-group memberships:
//
//     { "joints": [ { "name": "root" },
//                   { "name": "claw_l", "parent": "root", "pos": [0.3, 0, 0.4],
//                     "rot": [0, 0, 0, 1], "mirror": "claw_r", "groups": { "claws": 1.0 } } ] }
#include <string>

class Animation;
class Chore;
class Skeleton;

// Fills `chore` (named `name`) from the JSON text; false with `pError` filled on a fault.
bool BuildChoreFromJson(const std::string& text, const std::string& name, Chore& chore, std::string* pError);

// Fills `animation` (named `name`) from the JSON text; false with `pError` filled on a fault.
bool BuildAnimationFromJson(const std::string& text, const std::string& name, Animation& animation,
                            std::string* pError);

// Fills `skeleton` from the JSON text: joints in order, parent and mirror indices resolved from
// the names, global rest transforms derived; false with `pError` filled on a fault (a parent
// named before it is given, a mirror or parent of no joint, a repeated joint name).
bool BuildSkeletonFromJson(const std::string& text, Skeleton& skeleton, std::string* pError);
