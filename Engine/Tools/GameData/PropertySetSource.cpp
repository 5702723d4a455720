/*
 * Turns one line of text into a change to a property set: a parent added or one typed key stored.
 * ApplyPropertySetStatement cuts the line into a first word, a key and a value, and a chain of
 * branches picks the type, checks the text and stores the result. The Pss helpers before it trim
 * text, test extensions and read joint fields. The typed branches check their text before they
 * write to the set, so a rejected line leaves the key alone.
 */
#include "PropertySetSource.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "animation/chores/Chore.h"
#include "animation/idles/IdleSlotDefaults.h"
#include "animation/procedural/AnimOrChore.h"
#include "animation/Skeleton.h"
#include "animation/skeletal/JointKey.h"
#include "containers/DCArray.h"
#include "containers/Set.h"
#include "core/math/colour/Color.h"
#include "core/math/vectors/Vector2.h"
#include "core/math/vectors/Vector3.h"
#include "dialog/dlg/Dlg.h"
#include "meta/containers/DCArrayDescription.h"
#include "meta/containers/SetDescription.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/Handle.h"
#include "resource/propertyset/PropertySet.h"
#include "render/mesh/data/D3DMesh.h"
#include "render/mesh/texture/K3Texture.h"
#include "resource/types/SoundData.h"
#include "scene/lighting/LightProbeData.h"
#include "scene/walk/WalkBoxes.h"

namespace {

// Blanks, tabs and the carriage return of a CRLF line go from both ends. For "  crab.skl \r" the
// first kept index is 2 and the last 9, so 9 - 2 + 1 = 8 characters remain.
std::string PssTrim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool PssEndsWith(const std::string& text, const std::string& suffix) {
    // The length test must come first: for a text shorter than the suffix the unsigned subtraction
    // would wrap and compare would throw. Case counts, so "CRAB.SKL" does not end with ".skl".
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Makes a handle from a name alone; whether a set stands behind it shows when the caller asks
// GetObject, as the parent statement does.
Handle<PropertySet> PssSetHandle(const std::string& name) {
    Handle<PropertySet> handle;
    handle.SetObject(ResourceAddress(Symbol(name.c_str())), GetTypeDescription<PropertySet>());
    return handle;
}

// The `count` numbers of one joint-key field after its name; false when one is missing or not a
// number.
bool PssJointNumbers(std::istringstream& in, float* out, int count) {
    // Numbers go to out as they are read, so a failure at the second leaves the first already
    // changed.
    for (int i = 0; i < count; ++i) {
        std::string number;
        char* end = nullptr;
        if (!(in >> number))
            return false;
        out[i] = std::strtof(number.c_str(), &end);
        // A word from the stream is never empty, so stopping at its end means the whole word was a
        // number; "90deg" stops at the d and fails.
        if (*end != '\0')
            return false;
    }
    return true;
}

bool PssReferenceFrame(const std::string& word, int32_t& frame) {
    if (word == "world")
        frame = JointKey::eReferenceFrame_World;
    else if (word == "root")
        frame = JointKey::eReferenceFrame_Root;
    else if (word == "parent")
        frame = JointKey::eReferenceFrame_Parent;
    else
        return false;
    return true;
}

// A frame and two limits: "<world|root|parent> <velocity> <acceleration>".
bool PssMotionLimits(std::istringstream& in, int32_t& frame, float& velocity, float& acceleration) {
    std::string word;
    // The limits are copied back after all three words have parsed, so velocity and acceleration
    // change together or not at all. The frame is written earlier and may already be new when a
    // number fails.
    float limits[2] = {velocity, acceleration};
    if (!(in >> word) || !PssReferenceFrame(word, frame) || !PssJointNumbers(in, limits, 2))
        return false;
    velocity = limits[0];
    acceleration = limits[1];
    return true;
}

// The fields of a joint key, separated by ';' (none: the key's defaults):
//     bend <max>  or, for a hinge, bend <in> <out>   the angle limit on, in degrees
//     length <node inverse mass> <parent inverse mass> [rest]   the bone length kept
//     nolength                                       the bone length free
//     translation <frame> <max velocity> <max acceleration>
//     rotation <frame> <max angular velocity> <max angular acceleration>   degrees per second
// with frame world, root or parent; a limit below 0 is none.
bool PssReadJointKey(const std::string& value, JointKey& key, float* bends, int bendCount, std::string* pError) {
    // Fields are applied to key in turn, so a failure can leave it half filled. The callers
    // therefore pass a local joint and store it only on true.
    std::stringstream fields(value);
    for (std::string field; std::getline(fields, field, ';');) {
        std::istringstream in(PssTrim(field));
        std::string name;
        // An empty field is skipped, so a trailing ';' is accepted and an empty value leaves the
        // key's defaults.
        if (!(in >> name))
            continue;
        bool ok = true;
        if (name == "bend") {
            // bendCount is 1 for a ball joint and 2 for a hinge: "bend 60" is complete for the
            // first and fails for the second.
            ok = PssJointNumbers(in, bends, bendCount);
            key.mAngleConstraint_Enabled = true;
        } else if (name == "length") {
            float masses[2] = {key.mBoneLengthConstraint_NodeInverseMass, key.mBoneLengthConstraint_ParentInverseMass};
            ok = PssJointNumbers(in, masses, 2);
            key.mBoneLengthConstraint_Enabled = true;
            key.mBoneLengthConstraint_NodeInverseMass = masses[0];
            key.mBoneLengthConstraint_ParentInverseMass = masses[1];
            std::string rest;
            // The word after the two masses is optional, but when present it must be rest; without
            // it the RestRelative setting stays as it was.
            if (ok && in >> rest) {
                ok = rest == "rest";
                key.mBoneLengthConstraint_RestRelative = ok;
            }
        } else if (name == "nolength") {
            key.mBoneLengthConstraint_Enabled = false;
        } else if (name == "translation") {
            ok = PssMotionLimits(in, key.mTranslationConstraint_ReferenceFrame, key.mTranslationConstraint_MaxVelocity,
                                 key.mTranslationConstraint_MaxAcceleration);
            key.mTranslationConstraint_Enabled = true;
        } else if (name == "rotation") {
            ok = PssMotionLimits(in, key.mRotationConstraint_ReferenceFrame, key.mRotationConstraint_MaxAngularVelocity,
                                 key.mRotationConstraint_MaxAngularAcceleration);
            key.mRotationConstraint_Enabled = true;
        } else {
            ok = false;
        }
        std::string extra;
        // Reading one more word catches a field with too much in it: "bend 60 70" on a ball joint
        // takes 60, finds 70 left over and is refused.
        if (!ok || in >> extra) {
            *pError = "joint key: '" + PssTrim(field) +
                      "' is not bend, length, nolength, translation or rotation with its numbers";
            return false;
        }
    }
    return true;
}

}  // namespace

// The first word picks the form and must start the line: after a leading blank it would be empty
// and match no type. The paths that return false write through pError, so it must point to a
// string.
bool ApplyPropertySetStatement(const std::string& line, PropertySet& set, std::string* pError) {
    const size_t space = line.find_first_of(" \t");
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : PssTrim(line.substr(space));
    if (word == "parent") {
        if (rest.empty()) {
            *pError = "parent: a property set name expected";
            return false;
        }
        // A parent is stored as a handle; it must be one of the sets built before this file.
        const Handle<PropertySet> parent = PssSetHandle(rest);
        // GetObject comes first so that AddParent is not tried with a set that cannot be found; a
        // refusal by AddParent itself gives the same message.
        if (parent.GetObject() == nullptr || !set.AddParent(parent, false, true, false, false)) {
            *pError = "parent: '" + rest + "' is not a property set given before this file";
            return false;
        }
        return true;
    }
    // The first '=' divides key from value, so a key may hold blanks, dashes and colons but no
    // '=', while a value may: "string Note = a=b" gives the key "Note" and the text "a=b".
    const size_t equals = rest.find('=');
    if (equals == std::string::npos) {
        *pError = "'<type> <key> = <value>' or 'parent <set>' expected";
        return false;
    }
    const std::string key = PssTrim(rest.substr(0, equals));
    const std::string value = PssTrim(rest.substr(equals + 1));
    if (key.empty()) {
        *pError = "a key name expected";
        return false;
    }
    const Symbol symbol(key.c_str());
    char* end = nullptr;
    if (word == "string") {
        set.SetKeyValue(symbol, String(value.c_str()));
    } else if (word == "bool" && (value == "true" || value == "false")) {
        set.SetKeyValue(symbol, value == "true");
    } else if (word == "int") {
        const long number = std::strtol(value.c_str(), &end, 10);
        // Empty text needs its own test, since strtol takes nothing from it and leaves *end at the
        // terminator, just as after a full parse. The range test precedes the narrowing cast, so
        // with a 64-bit long 3000000000 is refused rather than wrapped.
        if (value.empty() || *end != '\0' || number < INT32_MIN || number > INT32_MAX) {
            *pError = "int: a whole number expected";
            return false;
        }
        set.SetKeyValue(symbol, static_cast<int32_t>(number));
    } else if (word == "float") {
        const float number = std::strtof(value.c_str(), &end);
        if (value.empty() || *end != '\0') {
            *pError = "float: a number expected";
            return false;
        }
        set.SetKeyValue(symbol, number);
    } else if (word == "idleslot") {
        // An idle slot's defaults (IdleSlotDefaults) with this base priority; the transitions
        // keep their defaults.
        const long number = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || number < INT32_MIN || number > INT32_MAX) {
            *pError = "idleslot: a whole number (the base priority) expected";
            return false;
        }
        IdleSlotDefaults defaults;
        defaults.mBasePriority = static_cast<int32_t>(number);
        set.SetKeyValue(symbol, defaults);
    } else if (word == "animorchore") {
        // An animation or a chore, typed by its extension ("crab_idle.anm", "wave.chore").
        GetTypeDescription<Animation>();
        GetTypeDescription<Chore>();
        AnimOrChore played;
        // Both type descriptions are asked for before this call although their results go unused;
        // keep them ahead of it, as the text is turned into a typed resource here.
        played.SetFromText(String(value.c_str()));
        if (played.GetObjectName().IsEmpty()) {
            *pError = "animorchore: an .anm or .chore resource name expected";
            return false;
        }
        set.SetKeyValue(symbol, played);
    } else if (word == "skeleton") {
        // The extension is what is checked of the name. No GetObject test follows, as it does for
        // a parent, so a skeleton that cannot be found is not reported here; the other single
        // handles below work alike.
        if (!PssEndsWith(value, ".skl")) {
            *pError = "skeleton: a .skl resource name expected";
            return false;
        }
        Handle<Skeleton> skeleton;
        skeleton.SetObject(ResourceAddress(Symbol(value.c_str())), GetTypeDescription<Skeleton>());
        set.SetKeyValue(symbol, skeleton);
    } else if (word == "sound") {
        if (!PssEndsWith(value, ".wav")) {
            *pError = "sound: a .wav resource name expected";
            return false;
        }
        Handle<SoundData> sound;
        sound.SetObject(ResourceAddress(Symbol(value.c_str())), GetTypeDescription<SoundData>());
        set.SetKeyValue(symbol, sound);
    } else if (word == "sounds") {
        // Sound names separated by commas: a DCArray<Handle<SoundData>> (footstep lists).
        DCArray<Handle<SoundData>> sounds;
        std::stringstream items(value);
        // An empty value stores an empty list, and a comma at the very end adds nothing because
        // getline yields no last empty item. An empty item between two commas fails the extension
        // test, and the whole statement with it.
        for (std::string item; std::getline(items, item, ',');) {
            const std::string sound = PssTrim(item);
            if (!PssEndsWith(sound, ".wav")) {
                *pError = "sounds: .wav resource names separated by commas expected";
                return false;
            }
            Handle<SoundData> handle;
            handle.SetObject(ResourceAddress(Symbol(sound.c_str())), GetTypeDescription<SoundData>());
            sounds.AddElement(handle);
        }
        set.SetKeyValue(symbol, sounds);
    } else if (word == "walkboxes") {
        if (!PssEndsWith(value, ".wbox")) {
            *pError = "walkboxes: a .wbox resource name expected";
            return false;
        }
        Handle<WalkBoxes> boxes;
        boxes.SetObject(ResourceAddress(Symbol(value.c_str())), GetTypeDescription<WalkBoxes>());
        set.SetKeyValue(symbol, boxes);
    } else if (word == "mesh") {
        if (!PssEndsWith(value, ".d3dmesh")) {
            *pError = "mesh: a .d3dmesh resource name expected";
            return false;
        }
        Handle<D3DMesh> mesh;
        mesh.SetObject(ResourceAddress(Symbol(value.c_str())), GetTypeDescription<D3DMesh>());
        set.SetKeyValue(symbol, mesh);
    } else if (word == "meshes") {
        // Mesh names separated by commas: the value is a DCArray<Handle<D3DMesh>> (a mesh list).
        DCArray<Handle<D3DMesh>> meshes;
        std::stringstream items(value);
        for (std::string item; std::getline(items, item, ',');) {
            const std::string name = PssTrim(item);
            if (!PssEndsWith(name, ".d3dmesh")) {
                *pError = "meshes: .d3dmesh resource names expected";
                return false;
            }
            meshes.AddElement()->SetObject(ResourceAddress(Symbol(name.c_str())), GetTypeDescription<D3DMesh>());
        }
        set.SetKeyValue(symbol, meshes);
    } else if (word == "probe") {
        if (!PssEndsWith(value, ".probe")) {
            *pError = "probe: a .probe resource name expected";
            return false;
        }
        Handle<LightProbeData> probes;
        probes.SetObject(ResourceAddress(Symbol(value.c_str())), GetTypeDescription<LightProbeData>());
        set.SetKeyValue(symbol, probes);
    } else if (word == "dialog") {
        if (!PssEndsWith(value, ".dlog")) {
            *pError = "dialog: a .dlog resource name expected";
            return false;
        }
        Handle<Dlg> dialog;
        // A dialog handle is set from the bare name symbol, without the resource address and type
        // description that the other handles here are given.
        dialog.SetObject(Symbol(value.c_str()));
        set.SetKeyValue(symbol, dialog);
    } else if (word == "texture") {
        if (!PssEndsWith(value, ".d3dtx")) {
            *pError = "texture: a .d3dtx resource name expected";
            return false;
        }
        Handle<K3Texture> texture;
        texture.SetObject(ResourceAddress(Symbol(value.c_str())), GetTypeDescription<K3Texture>());
        set.SetKeyValue(symbol, texture);
    } else if (word == "props") {
        if (!PssEndsWith(value, ".prop")) {
            *pError = "props: a .prop resource name expected";
            return false;
        }
        Handle<PropertySet> props;
        props.SetObject(ResourceAddress(Symbol(value.c_str())), GetTypeDescription<PropertySet>());
        set.SetKeyValue(symbol, props);
    } else if (word == "enum") {
        // A number for a key whose inherited type is an enum wrapper or a flags record (the
        // light modules' "EnvLight - Type", "EnvLight - Groups" ...): a value of that type
        // with its "mVal" or "mFlags" set; or of a type whose one member is a 32-bit value
        // with named values (the lights' "Light Type").
        MetaClassDescription* type = set.GetKeyValueType(symbol);
        // With a null type, member stays null through all three attempts and the error below is
        // given. Because the type is inherited, parent statements have to be applied before the
        // enum lines that rely on them.
        MetaMemberRecord* member = type != nullptr ? type->FindMember("mVal") : nullptr;
        if (member == nullptr && type != nullptr)
            member = type->FindMember("mFlags");
        if (member == nullptr && type != nullptr) {
            // The last attempt takes a type only if it has exactly one member with named values
            // and a size of 4 bytes; the size matters because four bytes are copied into it below.
            MetaMemberRecord* only = type->mpFirstMember;
            if (only != nullptr && only->mpNextMember == nullptr && only->mpFirstValueName != nullptr &&
                only->mpMemberDesc != nullptr && only->mpMemberDesc->mClassSize == 4)
                member = only;
        }
        // Base 0 allows hexadecimal, handy for flags: "0x10" is 16. A leading zero means octal, so
        // "010" is 8.
        const long number = std::strtol(value.c_str(), &end, 0);
        if (member == nullptr) {
            *pError = "enum: '" + key + "' inherits no enum or flags key from a parent given before";
            return false;
        }
        if (value.empty() || *end != '\0' || number < INT32_MIN || number > INT32_MAX) {
            *pError = "enum: a whole number expected";
            return false;
        }
        // The key is made only after the number has passed, so a bad number adds no key to the
        // set.
        void* stored = set.CreateKeyValue(symbol, type);
        if (stored == nullptr) {
            *pError = "enum: the key cannot be made";
            return false;
        }
        const int32_t number32 = static_cast<int32_t>(number);
        // CreateKeyValue returned the storage of the whole typed value, so the number goes in at
        // the member's offset within it.
        std::memcpy(static_cast<char*>(stored) + member->mOffset, &number32, sizeof(number32));
    } else if (word == "color" || word == "vector3" || word == "vector2") {
        // Numbers separated by commas: a Color (three, or four with alpha; alpha 1 unless
        // given), a Vector3 (three) or a Vector2 (two: a window size, say).
        float parts[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        // count tells the three shapes apart afterwards. For "0.5, 0.6, 0.7" it ends at 3 and
        // parts[3] keeps its 1 as the alpha.
        int count = 0;
        std::stringstream items(value);
        for (std::string item; std::getline(items, item, ',') && count < 4; ++count) {
            const std::string number = PssTrim(item);
            parts[count] = std::strtof(number.c_str(), &end);
            if (number.empty() || *end != '\0') {
                *pError = word + ": numbers separated by commas expected";
                return false;
            }
        }
        if (word == "vector2" && count != 2) {
            *pError = "vector2: two numbers expected";
            return false;
        }
        if (word != "vector2" && (count < 3 || (word == "vector3" && count != 3))) {
            *pError = word + ": three numbers expected (four for a colour with alpha)";
            return false;
        }
        if (word == "vector2")
            set.SetKeyValue(symbol, Vector2(parts[0], parts[1]));
        else if (word == "color")
            set.SetKeyValue(symbol, Color(parts[0], parts[1], parts[2], parts[3]));
        else
            set.SetKeyValue(symbol, Vector3(parts[0], parts[1], parts[2]));
    } else if (word == "balljoint") {
        BallJointKey joint;
        // The single bend angle serves as an array of one, so a bend field writes straight into
        // the local key.
        if (!PssReadJointKey(value, joint, &joint.mAngleConstraint_MaxBendAngle, 1, pError))
            return false;
        set.SetKeyValue(symbol, joint);
    } else if (word == "hingejoint") {
        HingeJointKey joint;
        // The hinge angles are separate members, so they pass through an array that starts with
        // the defaults; without a bend field those same values are copied back. "bend 10 120;
        // length 1 0.5 rest" ends with 10 in, 120 out, masses 1 and 0.5 and the rest flag set.
        float bends[2] = {joint.mAngleConstraint_MaxBendInAngle, joint.mAngleConstraint_MaxBendOutAngle};
        if (!PssReadJointKey(value, joint, bends, 2, pError))
            return false;
        joint.mAngleConstraint_MaxBendInAngle = bends[0];
        joint.mAngleConstraint_MaxBendOutAngle = bends[1];
        set.SetKeyValue(symbol, joint);
    } else if (word == "strings") {
        // A list of texts, separated by commas: the value is a DCArray<String>.
        DCArray<String> list;
        std::stringstream items(value);
        // Empty texts between commas are kept, unlike in symbols: "a,,b" makes three elements, the
        // middle one empty.
        for (std::string item; std::getline(items, item, ',');)
            list.AddElement(String(PssTrim(item).c_str()));
        set.SetKeyValue(symbol, list);
    } else if (word == "symbols") {
        // Names separated by commas, the empty ones left out: the value is a Set<Symbol>.
        Set<Symbol> names;
        std::stringstream items(value);
        for (std::string item; std::getline(items, item, ',');)
            if (!PssTrim(item).empty())
                names.insert(Symbol(PssTrim(item).c_str()));
        set.SetKeyValue(symbol, names);
    } else {
        *pError = "unknown type '" + word +
                  "' (float, int, bool, string, strings, symbols, color, vector2, vector3, enum, idleslot, "
                  "animorchore, skeleton, sound, sounds, walkboxes, mesh, meshes, probe, dialog, texture, props, "
                  "balljoint or hingejoint)";
        return false;
    }
    return true;
}

