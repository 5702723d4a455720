#pragma once
// The readable source of a chore ("<name>.chore.json") and the Chore built from it.
//
//     {
//       "length": 6.0,                         seconds; computed from the blocks when absent
//       "flags": 4,                            chore flags (default 4: background loop)
//       "resources": [
//         { "name": "lighthouse_glow",         the resource's name (agents refer to it)
//           "type": "anm",                     the object's extension, or its type name
//                                              ("ParticleInverseKinematics"); none: an agent resource
//           "length": 3.0,                     the object's length when the object is not built here
//           "priority": 5, "enabled": true,
//           "flags": 131072,                   play bits of the resource (0x20000: its mover
//                                              keys move the agent relatively, as a speed)
//           "blocks": [ { "start": 0, "end": 3, "looping": false, "scale": 1.0 } ],
//           "curves": [ { "name": "contribution", "kind": 2,
//                         "keys": [ [0, 0], [1, 1, "stepped"] ] },  time, value, mode
//                       { "name": "Style Idle", "type": "String",     a track of texts
//                         "keys": [ [0, "crab_rest.anm", "stepped"] ] } ] },
//         { "name": "crab_look", "type": "look",   a look-at (or an "ik" module) made with its
//           "embedded": true,                      defaults and stored inside the chore
//           "parents": ["module_procedual_look_at.prop"],      sets its keys inherit
//           "properties": { "Target Agent": "lighthouse",      a string: String
//                           "Use Private Node": true,          true or false: bool
//                           "Look Weight": 0.5,                a number: float
//                           "Target Agent Node Offset": [0, 1, 0],            Vector3
//                           "Chain Length": { "int": 2 },      the other types by name
//                           "Target Node": { "symbol": "claw" },
//                           "Compute Stage": { "stage": 2 },
//                           "Constraints": { "constraints": [[60, -60, 35, -20, 0, 0]] } } }
//         { "name": "idles", "type": "trans", "embedded": true,   a style idle transition and
//           "guide": "Style Guide" }                               the guide it works on
//       ],
//       "agents": [ { "name": "lighthouse", "resources": ["lighthouse_glow"],
//                     "blocking": true } ]     with its (empty) blocking resource
//     }
//
// A chore may carry "cuts": variants of it stored inside it (resources flagged a cut), one of
// them the "master" cut, which playing the chore plays instead. A cut has resources and agents
// of its own (its flags are the chore's when not given). A "linked" resource of type "chore"
// plays the chore itself (named by the chore's own file name) or one of its cuts, and its
// "filter" says which agents of that chore take part and which of their resources play:
//
//       "cuts": [ { "name": "crab_clip_stretch", "master": true, "length": 2.0,
//                   "resources": [ { "name": "crab_clip.chore", "type": "chore", "linked": true,
//                       "length": 2.0, "blocks": [ { "start": 0, "end": 2 } ],
//                       "filter": { "exclusive": false, "excluded": ["hermit"],
//                                   "included": { "crab": { "exclusive": false,
//                                                           "resources": ["crab_stretch.anm"] } } } } ],
//                   "agents": [ { "name": "crab", "resources": ["crab_clip.chore"] } ] } ]
//
// In a filter, "exclusive" (true when left out) lets every agent but the "excluded" ones take
// part, and false only the "included" ones; an included agent's "exclusive" likewise keeps
// every resource but the listed ones, or only those. Agent names are matched without regard
// to case.
//
// Unknown members are refused, so that a misspelt key does not go unnoticed.
//
// An animation's readable source ("<name>.anm.json") shares the reader: its length and its
// transform curves (translations; the rotation stays the identity), each a keyed value of
// Transform under its name, of value kind "kind" (0 when not given; 4 routes "relativeNode"
// and "absoluteNode" to the agent's mover):
//
//     { "length": 1.0,
//       "transforms": [ { "name": "relativeNode", "kind": 4, "keys": [ [0, 0, 0, 1.2], [1, 0, 0, 1.2] ] } ] }
//
// Its "compressed" tracks are stored as compressed key tracks (CompressedKeys of "float",
// "bool", "String" or "Symbol"; "Vector3" ones as the bit streams of CompressedVector3Keys2,
// PackedVectorKeys.h, not in one animation with float or bool ones): per key its time, value
// ([x, y, z] for a Vector3) and tangent mode (stepped, knot, smooth or flat; knot when left
// out). A track of the property kind (5) sets the agent's key of its name:
//
//       "compressed": [ { "name": "Mood", "type": "String", "kind": 5,
//                         "keys": [ [0, "calm", "stepped"], [1, "cross", "stepped"] ] },
//                       { "name": "Render Axis Scale", "type": "Vector3", "kind": 5,
//                         "keys": [ [0, [1, 1, 1]], [2, [1, 1.5, 1]] ] } ]
//
// It may also hold a keyed pose of several joints ("pose", one SkeletonPoseValue of the
// skeleton-pose kind): the joints it moves and, per key, its time and each joint's local
// transform, a translation [x, y, z] or a translation and a rotation [x, y, z, qx, qy, qz, qw].
// Translations are in bone lengths, as animation data keeps them: a skeleton instance scales
// them by the joint's rest bone length (a claw 0.5 from its parent at rest is [0.6, 0, 0.8]
// for (0.3, 0, 0.4)); a key may end with its tangent mode ("smooth" keys curve through their
// neighbours; knot when left out):
//
//       "pose": { "joints": ["claw_l", "claw_r"],
//                 "keys": [ [0, [0.6, 0, 0.8], [-0.6, 0, 0.8]], [1, [0.6, 0.4, 0.8], [-0.6, 0, 0.8]] ] }
//
// A line's lip-sync animation holds its phoneme keys ("phonemes": time, phoneme, fade-in, hold,
// fade-out and, when given, the target contribution, else 1), one stepped keyed value of
// PhonemeKey named "Phoneme" of the property kind, which sets the agent's "Phoneme" key:
//
//     { "length": 1.2, "phonemes": [ [0.0, "LL", 0.05, 0.1, 0.05], [0.3, "AA", 0.05, 0.15, 0.05, 0.8] ] }
//
// A skeleton's readable source ("<name>.skl.json") lists its joints, parents before children,
// each with its local rest transform ("pos", and "rot" as a quaternion), its parent and mirror
// joint by name and its resource-group memberships:
//
//     { "joints": [ { "name": "root" },
//                   { "name": "claw_l", "parent": "root", "pos": [0.3, 0, 0.4],
//                     "rot": [0, 0, 0, 1], "mirror": "claw_r", "groups": { "claws": 1.0 } } ] }
//
// A blend graph's readable source ("<name>.bgh.json"): its parameters (the agent keys read), its
// type, dampening and entries, each at its point on the parameter's line with the animation
// or chore it plays, that object's length and its correspondence points ([time, flag name
// ...], the flag names of CorrespondencePoint). The tool makes the line (a key per entry):
//
//     { "type": "looping", "parameters": ["Walk Animator - Forward Velocity"], "dampen": true,
//       "dampening": [6], "timeScale": 1.0,
//       "entries": [ { "at": 0, "animation": "crab_idle.anm", "length": 2,
//                      "points": [ [0, "Ease Out A Start"], [1, "Ease Out A End"], [2] ] } ] }
//
// A graph over two or three parameters places each entry by "at": [x, y] or [x, y, z], and
// gives its cells as the engine keeps them (the tool does not triangulate): the entries are
// the points, a hull cell's last point is 65534 or 65535, a negative neighbour leads to no
// cell, and "rays" (absent: zeros) holds each entry's hull ray. Two parameters give
// "triangles", three "tetrahedra" with each cell's three weight rows:
//
//     { "parameters": ["Speed", "Turn"],
//       "entries": [ { "at": [0, 0], ... }, { "at": [1, 0], ... }, { "at": [0, 1], ... } ],
//       "triangles": [ { "points": [0, 1, 2], "neighbours": [-1, -2, -3] } ],
//       "rays": [ [-1, -1], [1, 0], [0, 1] ] }
//     "tetrahedra": [ { "rows": [ [1, 0, 0, 0], [0, 1, 0, 0], [0, 0, 1, 0] ],
//                       "points": [0, 1, 2, 3], "neighbours": [-1, -2, -3, -4] } ]
//
// A blend graph manager's ("<name>.bgm.json") names its graphs by their keys:
//
//     { "transitionTime": 0.3, "graphs": { "Freewalk Loop": "crab_loop.bgh" } }
//
// A transition map's ("<name>.tmap.json") gives, per animation group, the keys of the curve
// that reshapes blend values from 0 to 1 (each [input, output] or [input, output, mode]); a
// chore resource names it under "Transition Map- Map" ({"transitionmap": "claws.tmap"}):
//
//     { "groups": { "claws": [ [0, 0, "stepped"], [0.5, 1, "stepped"] ] } }
#include <string>

class Animation;
class BlendGraph;
class BlendGraphManager;
class Chore;
class Skeleton;
class TransitionMap;

// Fills `chore` (named `name`) from the JSON text; false with `pError` filled on a fault.
bool BuildChoreFromJson(const std::string& text, const std::string& name, Chore& chore, std::string* pError);

// Fills `animation` (named `name`) from the JSON text; false with `pError` filled on a fault.
bool BuildAnimationFromJson(const std::string& text, const std::string& name, Animation& animation,
                            std::string* pError);

// Fills `skeleton` from the JSON text: joints in order, parent and mirror indices resolved from
// the names, global rest transforms derived; false with `pError` filled on a fault (a parent
// named before it is given, a mirror or parent of no joint, a repeated joint name).
bool BuildSkeletonFromJson(const std::string& text, Skeleton& skeleton, std::string* pError);

// Fills `graph` from the JSON text, with its line over the entries; false with `pError` filled
// on a fault (not one parameter, no entries, an entry with neither or both objects, fewer
// points than the first entry, two entries at one point, an unknown flag name).
bool BuildBlendGraphFromJson(const std::string& text, BlendGraph& graph, std::string* pError);

// Fills `manager` from the JSON text; false with `pError` filled on a fault (an unknown graph
// key, a graph that is no ".bgh", a negative transition time).
bool BuildBlendGraphManagerFromJson(const std::string& text, BlendGraphManager& manager, std::string* pError);

// Fills `map` from the JSON text, each group's curve in place of the default one; false with
// `pError` filled on a fault (no groups, a group without keys, a key that is no pair of numbers).
bool BuildTransitionMapFromJson(const std::string& text, TransitionMap& map, std::string* pError);
