/*
 * Builds chores, animations, transition maps, skeletons, blend graphs and blend graph managers
 * from JSON text. The public builders each pass a lambda to ReadJson, which parses the text, runs
 * the lambda on the root and turns a thrown ChoreSourceError into a false result with its message.
 * The readers check while they fill, so a failed build leaves its target partly filled. Order
 * matters throughout: resources and cuts come before the agents that name them, links are checked
 * after the last cut, parent joints precede their children, and a graph's entries precede its
 * geometry.
 */
#include "GameData/ChoreSource.h"
#include "GameData/JsonTreeParse.h"
#include "GameData/PackedVectorKeys.h"

#include <yajl/yajl_tree.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "acting/TransitionMap.h"
#include "acting/styleidles/StyleIdleTransitions.h"
#include "animation/Animation.h"
#include "animation/Skeleton.h"
#include "animation/blending/BlendGraph.h"
#include "animation/blending/DelaunayTriangleSet.h"
#include "animation/mixers/SkeletonPoseValue.h"
#include "animation/tracks/CompressedKeys.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "animation/chores/ClipResourceFilter.h"
#include "animation/lookat/ProceduralLookAt.h"
#include "meta/reflection/values/CoreValueTypes.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectCache.h"
#include "resource/locations/ResourceAddress.h"
#include "resource/locations/ResourceFinder.h"
#include "resource/propertyset/PropertySet.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedValue.h"
#include "core/text/SymbolTable.h"
#include "voice/PhonemeKey.h"
#include "voice/VoiceAnimatedValueTypes.h"

namespace {

// Thrown by Fail and caught in ReadJson, so a reader deep inside nested callbacks can end the
// whole build without passing results back. ReadCut also catches it, to put the cut's name in
// front of the message before failing again.
struct ChoreSourceError {
    std::string mMessage;
};

// The noreturn mark lets a function with a result, such as TangentMode, end in a call of this
// without a return statement.
[[noreturn]] void Fail(const std::string& message) {
    throw ChoreSourceError{message};
}

// The pointer belongs to the parsed tree and ends with it in ReadJson, so a name that is kept must
// be copied. `i` must be below the object's length.
const char* KeyAt(yajl_val object, size_t i) {
    return object->u.object.keys[i];
}

// Refuses members of `object` not named in `allowed`.
void CheckMembers(yajl_val object, const std::string& where, std::initializer_list<const char*> allowed) {
    // The type test must come first: the tree node is a union, and its object fields mean nothing
    // for another type. Once this has passed, the readers can call Member on the node without
    // testing again.
    if (!YAJL_IS_OBJECT(object))
        Fail(where + ": an object expected");
    for (size_t i = 0; i < object->u.object.len; ++i) {
        bool known = false;
        for (const char* name : allowed)
            known = known || std::string(name) == KeyAt(object, i);
        if (!known)
            Fail(where + ": unknown member \"" + KeyAt(object, i) + "\"");
    }
}

// Returns null for an absent name, and the first value when a name is repeated. A JSON null is a
// node like any other, so a "length" of null is not treated as left out: Number refuses it.
yajl_val Member(yajl_val object, const char* name) {
    for (size_t i = 0; i < object->u.object.len; ++i)
        if (std::string(name) == KeyAt(object, i))
            return object->u.object.values[i];
    return nullptr;
}

// The fallback stands in for an absent member only; a member of the wrong type fails. The finite
// test catches literals too large for a double, such as 1e999, which are read as infinity.
double Number(yajl_val object, const char* name, double fallback, const std::string& where) {
    yajl_val value = Member(object, name);
    if (value == nullptr)
        return fallback;
    if (!YAJL_IS_NUMBER(value) || !std::isfinite(YAJL_GET_DOUBLE(value)))
        Fail(where + ": \"" + name + "\" must be a number");
    return YAJL_GET_DOUBLE(value);
}

// The literal itself has to be an integer, so 3.0 is refused although its value is whole. The
// range is tested on the 64-bit value before the cast, which would otherwise silently change a
// number such as 3000000000.
int Integer(yajl_val object, const char* name, int fallback, const std::string& where) {
    yajl_val value = Member(object, name);
    if (value == nullptr)
        return fallback;
    if (!YAJL_IS_INTEGER(value) || YAJL_GET_INTEGER(value) < INT32_MIN || YAJL_GET_INTEGER(value) > INT32_MAX)
        Fail(where + ": \"" + name + "\" must be a whole number");
    return static_cast<int>(YAJL_GET_INTEGER(value));
}

// Takes the JSON words true and false alone; 0, 1 and null fail instead of being converted.
bool Boolean(yajl_val object, const char* name, bool fallback, const std::string& where) {
    yajl_val value = Member(object, name);
    if (value == nullptr)
        return fallback;
    if (!YAJL_IS_TRUE(value) && !YAJL_IS_FALSE(value))
        Fail(where + ": \"" + name + "\" must be true or false");
    return YAJL_IS_TRUE(value);
}

// An empty string in the JSON is refused, so an empty result can only mean that an optional member
// was left out. Callers rely on this when they test the result with empty().
std::string Text(yajl_val object, const char* name, const std::string& where, bool required) {
    yajl_val value = Member(object, name);
    if (value == nullptr) {
        if (required)
            Fail(where + ": \"" + name + "\" is missing");
        return std::string();
    }
    if (!YAJL_IS_STRING(value) || *YAJL_GET_STRING(value) == '\0')
        Fail(where + ": \"" + name + "\" must be a non-empty string");
    return YAJL_GET_STRING(value);
}

// Null stands for an absent array. ForEach accepts it as a list without elements, so where a
// reader passes the result straight on, leaving a list out and writing [] come to the same.
yajl_val Array(yajl_val object, const char* name, const std::string& where) {
    yajl_val value = Member(object, name);
    if (value != nullptr && !YAJL_IS_ARRAY(value))
        Fail(where + ": \"" + name + "\" must be an array");
    return value;
}

// Calls `each` with the element and its index, in file order. The node's type is not tested here:
// `array` must be null or have been proved an array, by Array or by the caller, because the length
// is read straight from the node's union.
template <class Each>
void ForEach(yajl_val array, Each each) {
    if (array == nullptr)
        return;
    for (size_t i = 0; i < array->u.array.len; ++i)
        each(array->u.array.values[i], i);
}

// The position in kModes is the mode's number, so "stepped" gives 1 and "smooth" gives 3. The
// order has to agree with the engine's eTangent constants, since callers store these results
// beside eTangentKnot and compare them with eTangentUnknown.
int TangentMode(const std::string& text, const std::string& where) {
    static const char* const kModes[] = {"unknown", "stepped", "knot", "smooth", "flat"};
    for (int mode = 0; mode < 5; ++mode)
        if (text == kModes[mode])
            return mode;
    Fail(where + ": tangent mode \"" + text + "\" is not stepped, knot, smooth or flat");
}

// Keys [time, value] or [time, value, mode] of a curve of numbers.
void ReadFloatKeys(yajl_val keys, KeyframedValue<float>& value, const std::string& at) {
    ForEach(keys, [&](yajl_val key, size_t k) {
        const std::string keyAt = at + " key " + std::to_string(k);
        // The length is tested before the elements, so the later conditions can index 0 and 1
        // without reading past a short key.
        if (!YAJL_IS_ARRAY(key) || key->u.array.len < 2 || key->u.array.len > 3 ||
            !YAJL_IS_NUMBER(key->u.array.values[0]) || !YAJL_IS_NUMBER(key->u.array.values[1]) ||
            !std::isfinite(YAJL_GET_DOUBLE(key->u.array.values[0])) || !std::isfinite(YAJL_GET_DOUBLE(key->u.array.values[1])))
            Fail(keyAt + ": [time, value] or [time, value, mode] of finite numbers expected");
        // A key that names no mode gets 0, the number of "unknown". This differs from the
        // compressed tracks and the pose, where a missing mode means knot.
        int mode = 0;
        if (key->u.array.len == 3) {
            if (!YAJL_IS_STRING(key->u.array.values[2]))
                Fail(keyAt + ": the mode must be a string");
            mode = TangentMode(YAJL_GET_STRING(key->u.array.values[2]), keyAt);
        }
        value.AddSample(static_cast<float>(YAJL_GET_DOUBLE(key->u.array.values[0])),
                        static_cast<float>(YAJL_GET_DOUBLE(key->u.array.values[1])), mode);
    });
}

// Appends each block and then compares its start with the block before it. Starts of 0, 2, 1 fail
// at the third block because 1 < 2, while equal starts, overlapping blocks and a block of no
// length pass. The file's index is also used as the position in mBlocks, so the resource must come
// in without blocks.
void ReadBlocks(yajl_val resource, ChoreResource& target, const std::string& where) {
    ForEach(Array(resource, "blocks", where), [&](yajl_val block, size_t i) {
        const std::string at = where + " block " + std::to_string(i);
        CheckMembers(block, at, {"start", "end", "looping", "scale"});
        ChoreResource::Block* added = target.mBlocks.AddElement();
        added->mStartTime = static_cast<float>(Number(block, "start", 0.0, at));
        added->mEndTime = static_cast<float>(Number(block, "end", 0.0, at));
        added->mbLoopingBlock = Boolean(block, "looping", false, at);
        added->mScale = static_cast<float>(Number(block, "scale", 1.0, at));
        if (added->mEndTime < added->mStartTime)
            Fail(at + ": the block ends before it starts");
        if (i > 0 && added->mStartTime < target.mBlocks[static_cast<int>(i) - 1].mStartTime)
            Fail(at + ": blocks must be in time order");
    });
}

// Keys [time, "text"] or [time, "text", mode] of a track of texts, added to the resource's
// control animation under `name`.
void ReadStringTrack(yajl_val curve, const std::string& text, int kind, ChoreResource& target, const std::string& at) {
    const Symbol name(text.c_str());
    // A text track is always new. A curve of numbers, by contrast, may add its keys to a control
    // value the resource already has.
    if (target.FindControlValue(name, 0) != nullptr)
        Fail(at + ": \"" + text + "\" is there already");
    GetTypeDescription<KeyframedValue<String>>();  // written by its description
    // Owned here until the keys are read: a bad key throws.
    auto owned = std::make_unique<KeyframedValue<String>>();
    KeyframedValue<String>* value = owned.get();
    value->mName = name;
    value->SetType(kind);
    ForEach(Array(curve, "keys", at), [&](yajl_val key, size_t k) {
        const std::string keyAt = at + " key " + std::to_string(k);
        if (!YAJL_IS_ARRAY(key) || key->u.array.len < 2 || key->u.array.len > 3 ||
            !YAJL_IS_NUMBER(key->u.array.values[0]) || !std::isfinite(YAJL_GET_DOUBLE(key->u.array.values[0])) ||
            !YAJL_IS_STRING(key->u.array.values[1]))
            Fail(keyAt + ": [time, text] or [time, text, mode] expected");
        // As for curves of numbers, 0 is the "unknown" mode, used when the key names none.
        int mode = 0;
        if (key->u.array.len == 3) {
            if (!YAJL_IS_STRING(key->u.array.values[2]))
                Fail(keyAt + ": the mode must be a string");
            mode = TangentMode(YAJL_GET_STRING(key->u.array.values[2]), keyAt);
        }
        value->AddSample(static_cast<float>(YAJL_GET_DOUBLE(key->u.array.values[0])),
                         String(YAJL_GET_STRING(key->u.array.values[1])), mode);
    });
    if (target.GetControlAnimation().mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value)) == nullptr)
        Fail(at + ": no room for the track");
    // The Ptr in the control animation now keeps the track, so the local owner has to let go;
    // otherwise it would delete the track at the end of this function.
    owned.release();
}

// Gives the resource's control animation its curves. A name that is already there, such as a
// default control value, receives the keys itself, so no second value of that name appears. A name
// not yet present gets a new curve of numbers, or a text track when "type" is String.
void ReadCurves(yajl_val resource, ChoreResource& target, const std::string& where) {
    ForEach(Array(resource, "curves", where), [&](yajl_val curve, size_t i) {
        const std::string at = where + " curve " + std::to_string(i);
        CheckMembers(curve, at, {"name", "kind", "type", "keys"});
        const std::string text = Text(curve, "name", at, true);
        // Registered so that the symbol can be turned back into text, as the failure message
        // further down does with AsCString.
        SymbolTable::RegisterName(text.c_str());
        const Symbol name(text.c_str());
        const int kind = Integer(curve, "kind", 0, at);
        const std::string type = Text(curve, "type", at, false);
        // Leaves the callback for this curve only; ForEach goes on with the next one.
        if (type == "String")
            return ReadStringTrack(curve, text, kind, target, at);
        if (!type.empty() && type != "float")
            Fail(at + ": \"type\" is float or String");
        AnimationValueInterfaceBase* found = target.FindControlValue(name, 0);
        // This comparison is what makes the static_cast below valid: a control value of another
        // type under the same name would otherwise be written as if it held numbers.
        if (found != nullptr && found->GetDescription() != GetTypeDescription<KeyframedValue<float>>())
            Fail(at + ": \"" + name.AsCString() + "\" is not a curve of numbers");
        auto* value = found != nullptr ? static_cast<KeyframedValue<float>*>(found) : target.AddControlValue(name, kind);
        // Zero also means that "kind" was left out, so a value that was found keeps the kind it
        // had. A new value was given its kind by AddControlValue.
        if (kind != 0)
            value->SetType(kind);
        ReadFloatKeys(Array(curve, "keys", at), *value, at);
    });
}

// A finite number of a key's value, or a failure naming the key.
float KeyNumber(yajl_val value, const std::string& at) {
    if (value == nullptr || !YAJL_IS_NUMBER(value) || !std::isfinite(YAJL_GET_DOUBLE(value)))
        Fail(at + ": a finite number expected");
    return static_cast<float>(YAJL_GET_DOUBLE(value));
}

// One typed key of a resource's "properties": a string (String), true or false (bool), a
// number (float), [x, y, z] (Vector3), or an object naming the type of its one member:
// {"int": 3}, {"symbol": "claw"}, {"stage": 0} (a look-at compute stage),
// {"transitionmap": "claws.tmap"} (a Handle<TransitionMap>) or
// {"constraints": [[maxLR, minLR, maxUp, minUp, offsetLR, offsetUD], ...]}.
void ReadPropertyKey(PropertySet& props, const char* key, yajl_val value, const std::string& where) {
    // The JSON type selects the type the property is stored with, so the spelling in the file
    // matters: 3 is stored as a float, and a property that is read as an int must be written
    // {"int": 3}.
    const std::string at = where + " property \"" + key + "\"";
    const Symbol name(key);
    SymbolTable::RegisterName(key);
    // The plain JSON types are tried first and the typed object last. An object with two members,
    // such as an int and a symbol together, matches no branch and ends in the final failure.
    if (YAJL_IS_STRING(value)) {
        props.SetKeyValue(name, String(YAJL_GET_STRING(value)));
    } else if (YAJL_IS_TRUE(value) || YAJL_IS_FALSE(value)) {
        props.SetKeyValue(name, static_cast<bool>(YAJL_IS_TRUE(value)));
    } else if (YAJL_IS_NUMBER(value)) {
        props.SetKeyValue(name, KeyNumber(value, at));
    } else if (YAJL_IS_ARRAY(value)) {
        // A bare array can only be a vector, so any other length is refused. A list of look-at
        // constraints has to be wrapped in {"constraints": ...} to be told apart from it.
        if (value->u.array.len != 3)
            Fail(at + ": [x, y, z] expected");
        props.SetKeyValue(name, Vector3(KeyNumber(value->u.array.values[0], at), KeyNumber(value->u.array.values[1], at),
                                        KeyNumber(value->u.array.values[2], at)));
    } else if (YAJL_IS_OBJECT(value) && value->u.object.len == 1) {
        const std::string type = KeyAt(value, 0);
        yajl_val inner = value->u.object.values[0];
        if (type == "int") {
            // The limits are tested before the value is narrowed to 32 bits, as in Integer, which
            // cannot be used here because the number is the value itself and not a member looked
            // up by name.
            if (!YAJL_IS_INTEGER(inner) || YAJL_GET_INTEGER(inner) < INT32_MIN || YAJL_GET_INTEGER(inner) > INT32_MAX)
                Fail(at + ": a whole number expected");
            props.SetKeyValue(name, static_cast<int32_t>(YAJL_GET_INTEGER(inner)));
        } else if (type == "symbol") {
            if (!YAJL_IS_STRING(inner))
                Fail(at + ": a string expected");
            SymbolTable::RegisterName(YAJL_GET_STRING(inner));
            props.SetKeyValue(name, Symbol(YAJL_GET_STRING(inner)));
        } else if (type == "stage") {
            if (!YAJL_IS_INTEGER(inner) || YAJL_GET_INTEGER(inner) < 0 || YAJL_GET_INTEGER(inner) > 2)
                Fail(at + ": a compute stage from 0 to 2 expected");
            props.SetKeyValue(name, Procedural_LookAt::EnumLookAtComputeStage(static_cast<int32_t>(YAJL_GET_INTEGER(inner))));
        } else if (type == "transitionmap") {
            if (!YAJL_IS_STRING(inner))
                Fail(at + ": a transition map's name expected");
            SymbolTable::RegisterName(YAJL_GET_STRING(inner));
            Handle<TransitionMap> map;
            // The handle is given the map's name and nothing tests here whether such a map exists,
            // so a misspelt name passes this reader.
            map.SetObject(Symbol(YAJL_GET_STRING(inner)));
            props.SetKeyValue(name, map);
        } else if (type == "constraints") {
            if (!YAJL_IS_ARRAY(inner))
                Fail(at + ": an array of constraints expected");
            DCArray<Procedural_LookAt::Constraint> constraints;
            ForEach(inner, [&](yajl_val row, size_t i) {
                const std::string rowAt = at + " constraint " + std::to_string(i);
                // A row is positional, so it must be complete: with a number missing, each one
                // after it would land in the wrong field of the constraint.
                if (!YAJL_IS_ARRAY(row) || row->u.array.len != 6)
                    Fail(rowAt + ": [maxLR, minLR, maxUp, minUp, offsetLR, offsetUD] expected");
                float n[6];
                for (size_t k = 0; k < 6; ++k)
                    n[k] = KeyNumber(row->u.array.values[k], rowAt);
                *constraints.AddElement() = Procedural_LookAt::Constraint{n[0], n[1], n[2], n[3], n[4], n[5]};
            });
            // Set after the last row. An empty array gets here too and sets the property to an
            // empty list.
            props.SetKeyValue(name, constraints);
        } else {
            Fail(at + ": the type \"" + type + "\" is not int, symbol, stage, transitionmap or constraints");
        }
    } else {
        Fail(at + ": a string, true, false, a number, [x, y, z] or a typed object expected");
    }
}

// The resource's "parents" (property sets its keys inherit, by file name) and "properties".
void ReadResourceProperties(yajl_val resource, ChoreResource& target, const std::string& where) {
    // Parents are handled before the "properties" member is looked at, so a resource may have
    // parents and no keys of its own.
    ForEach(Array(resource, "parents", where), [&](yajl_val parent, size_t i) {
        if (!YAJL_IS_STRING(parent) || *YAJL_GET_STRING(parent) == '\0')
            Fail(where + " parent " + std::to_string(i) + ": a file name expected");
        SymbolTable::RegisterName(YAJL_GET_STRING(parent));
        Handle<PropertySet> handle;
        handle.SetObject(ResourceAddress(Symbol(YAJL_GET_STRING(parent))), GetTypeDescription<PropertySet>());
        // Like a property set's parents: a set built before this chore (the module sets are).
        if (handle.GetObject() == nullptr || !target.mResourceProperties.AddParent(handle, false, true, false, false))
            Fail(where + " parent \"" + YAJL_GET_STRING(parent) + "\": not a property set built before this chore");
    });
    yajl_val props = Member(resource, "properties");
    if (props == nullptr)
        return;
    if (!YAJL_IS_OBJECT(props))
        Fail(where + ": \"properties\" must be an object");
    // The keys are set on the resource's own property set in file order, beside whatever the
    // parents bring in.
    for (size_t i = 0; i < props->u.object.len; ++i)
        ReadPropertyKey(target.mResourceProperties, KeyAt(props, i), props->u.object.values[i], where);
}

// Whether a resource of that name can be had now: held by the handle cache (a material set
// built earlier in the run) or in a location the resource system searches.
bool Available(const std::string& name) {
    const Symbol symbol(name.c_str());
    // The cache may be absent, and then the resource finder alone decides.
    HandleObjectCache* cache = HandleObjectCache::Get();
    return (cache != nullptr && cache->Exists(ResourceAddress(symbol, ResourceAddress::eScheme_Cache))) ||
           ResourceFinder::Exists(symbol);
}

// A linked resource, checked once every cut is read: it names the chore or one of its cuts.
struct PendingLink {
    // The place in the file, as text for the failure message. ReadResource writes "resource 2";
    // for a resource inside a cut, ReadCut then puts the cut's number and name in front.
    std::string mWhere;
    // Compared as a Symbol with the base chore's name and the names of its cuts in CheckLinks.
    std::string mName;
};

// A linked resource's "filter": which agents of the chore it plays take part, each with the
// resources it keeps (the two levels of PerAgentClipResourceFilter, exclusive by default).
PerAgentClipResourceFilter ReadClipFilter(yajl_val filter, const std::string& where) {
    // Starts from a default filter and fills in the members that are present, so {} gives an
    // exclusive filter that names no agent. An included agent with the value {} likewise gets an
    // entry that is exclusive and names no resources.
    const std::string at = where + " filter";
    CheckMembers(filter, at, {"exclusive", "included", "excluded"});
    PerAgentClipResourceFilter out;
    out.mbExclusiveMode = Boolean(filter, "exclusive", true, at);
    if (yajl_val included = Member(filter, "included")) {
        if (!YAJL_IS_OBJECT(included))
            Fail(at + ": \"included\" must be an object of agents");
        for (size_t i = 0; i < included->u.object.len; ++i) {
            const String agent(KeyAt(included, i));
            const std::string agentAt = at + " agent \"" + KeyAt(included, i) + "\"";
            // Agent names match without regard to case: two spellings would be one entry.
            if (agent.empty() || out.mIncludedAgents.find(agent) != out.mIncludedAgents.end())
                Fail(agentAt + ": an agent is named once, and not by an empty name");
            yajl_val clip = included->u.object.values[i];
            CheckMembers(clip, agentAt, {"exclusive", "resources"});
            // The test above proved the name new, so this makes a fresh entry. Without that test a
            // second spelling would add its resources to the first one's entry and overwrite its
            // mode.
            ClipResourceFilter& target = out.mIncludedAgents[agent];
            target.mbExclusiveMode = Boolean(clip, "exclusive", true, agentAt);
            ForEach(Array(clip, "resources", agentAt), [&](yajl_val name, size_t) {
                if (!YAJL_IS_STRING(name) || *YAJL_GET_STRING(name) == '\0')
                    Fail(agentAt + ": resources are named by non-empty strings");
                SymbolTable::RegisterName(YAJL_GET_STRING(name));
                target.mResources.insert(Symbol(YAJL_GET_STRING(name)));
            });
        }
    }
    ForEach(Array(filter, "excluded", at), [&](yajl_val name, size_t) {
        if (!YAJL_IS_STRING(name) || *YAJL_GET_STRING(name) == '\0')
            Fail(at + ": excluded agents are named by non-empty strings");
        out.mExcludedAgents.insert(String(YAJL_GET_STRING(name)));
    });
    return out;
}

// Adds one resource to `chore`, which is the base chore or a cut, and then reads the members that
// all kinds of resource share. The combinations of type, "embedded", "linked", "guide" and
// "filter" are checked before anything is added, so the branches below can rely on them. Linked
// names are only noted in `links`, because the cut they name may come later in the file.
void ReadResource(yajl_val resource, size_t index, Chore& chore, std::vector<PendingLink>& links) {
    const std::string where = "resource " + std::to_string(index);
    CheckMembers(resource, where, {"name", "type", "embedded", "length", "priority", "enabled", "blocks", "curves",
                                   "parents", "properties", "guide", "linked", "filter", "flags"});
    const std::string name = Text(resource, "name", where, true);
    DCArray<int> existing;
    // Names have to be unique because ReadAgent takes the first resource found under a name; a
    // second one could not be reached from an agent.
    if (chore.FindResourcesByName(Symbol(name.c_str()), existing))
        Fail(where + ": a resource named \"" + name + "\" is there already");
    const std::string extension = Text(resource, "type", where, false);
    // Stays null when the file gives no "type". That is allowed and marks the resource as one of
    // the agent's own, added further down with eAddResource_AgentResource.
    MetaClassDescription* type = nullptr;
    if (!extension.empty()) {
        type = MetaClassDescription::FindByExtension(extension.c_str());
        // A type without an extension of its own (the particle IK module) goes by its name.
        if (type == nullptr)
            type = MetaClassDescription::FindBySymbol(Symbol(extension.c_str()));
        if (type == nullptr)
            Fail(where + ": no resource type has the extension or name \"" + extension + "\"");
    }
    // The name is known here only: console lines about the resource (a failed load) print it.
    SymbolTable::RegisterName(name.c_str());
    const bool embedded = Boolean(resource, "embedded", false, where);
    // The object is made by its type's description, so there is nothing to create without one.
    if (embedded && type == nullptr)
        Fail(where + ": an embedded resource needs a \"type\"");
    // The guide a style idle transition works on ("Style Guide" or "Style Guide2").
    const std::string guide = Text(resource, "guide", where, false);
    if (!guide.empty() && (!embedded || type != GetTypeDescription<StyleIdleTransitionsRes>()))
        Fail(where + ": only an embedded \"trans\" resource names a \"guide\"");
    // A linked resource plays the base chore or one of its cuts, whose handle the link
    // resolution gives it (checked and resolved once every cut is read).
    const bool linked = Boolean(resource, "linked", false, where);
    if (linked && (embedded || type != GetTypeDescription<Chore>()))
        Fail(where + ": a linked resource is a \"chore\" and not embedded");
    yajl_val filter = Member(resource, "filter");
    if (filter != nullptr && !linked)
        Fail(where + ": only a linked resource has a \"filter\"");
    // There are four ways to add the resource: a link to a chore of this file, an object made here
    // and embedded, a typed resource that cannot be found now and is bound by name, and one that
    // is available or has no type. An animation that is built later in the run takes the third
    // way; the same entry takes the fourth once the animation can be found.
    int added = -1;
    if (linked) {
        links.push_back({where, name});
        // An empty handle, since the chore it should hold may not have been read yet. ResolveLinks
        // is called when the whole file has been read.
        const HandleBase none;
        added = chore.AddResource(Symbol(name.c_str()), type, eAddResource_Link, &none);
        // Done before ReadCurves runs, which adds the file's keys to a control value that already
        // exists under the curve's name.
        chore.GetResource(added)->CreateDefaultControlValues();
    } else if (embedded) {
        // The object is made with its defaults and stored inside the chore (a look-at's or an
        // IK module's settings are all in the resource's properties).
        void* object = type->CreateObject();
        if (object == nullptr)
            Fail(where + ": no \"" + extension + "\" object can be made");
        // The cast holds because a "guide" was refused above for any type other than
        // StyleIdleTransitionsRes.
        if (!guide.empty())
            static_cast<StyleIdleTransitionsRes*>(object)->mGuideName = String(guide.c_str());
        // Needs the handle cache to exist. Available can do without it, but an embedded object
        // cannot.
        HandleBase handle = HandleObjectCache::Get()->CreateDetachedHandle(Symbol(name.c_str()), object, type, true);
        added = chore.AddResource(Symbol(name.c_str()), type, eAddResource_Embed, &handle);
    } else if (type != nullptr && !Available(name)) {
        // Built in the same run (an animation, a sound, a dialog's line) or shipped beside the
        // archive: bound by name, not loaded (the source gives its length and curves); the
        // game loads it, or says that it cannot, when the chore plays.
        added = chore.AddResource(Symbol(name.c_str()), type, eAddResource_Link);
        ChoreResource& bound = *chore.GetResource(added);
        // The resource was added with eAddResource_Link but refers to no chore of this file and
        // has no entry in `links`, so the linked mark is taken off before its own name and type
        // are set.
        bound.mFlags.Clear(eChoreResLinked);
        bound.SetResource(Symbol(name.c_str()), type, true);
        // Reading "length" below falls back on the value found here, so a source that gives no
        // length leaves the resource at 0.
        bound.mResLength = 0.0f;
        bound.CreateDefaultControlValues();
    } else {
        added = chore.AddResource(Symbol(name.c_str()), type, type == nullptr ? eAddResource_AgentResource : 0);
    }
    ChoreResource& target = *chore.GetResource(added);
    // Length and priority fall back on what AddResource or the branch above set, so leaving them
    // out changes nothing. "enabled" differs: left out, it sets the resource to enabled whatever
    // it was before.
    target.mResLength = static_cast<float>(Number(resource, "length", target.mResLength, where));
    target.mPriority = Integer(resource, "priority", target.mPriority, where);
    target.mbEnabled = Boolean(resource, "enabled", true, where);
    // The bits that only shape play; blocking, cuts and links come from their own members.
    constexpr int32_t kPlayFlags = eChoreResNoBlockingKeys | eChoreResNoLineAnimation | eChoreResController10000 |
                                   eChoreResSubtitleFlag1 | eChoreResSubtitleFlag2 | eChoreResNoLineAnimation2 |
                                   eChoreResController8000000 | eChoreResController10000000;
    const int32_t flags = Integer(resource, "flags", 0, where);
    // Any bit that survives the mask refuses the resource instead of being dropped, so a file
    // cannot mark a resource as a cut or a link by way of its flags.
    if ((flags & ~kPlayFlags) != 0)
        Fail(where + ": \"flags\" holds only the play bits 0x1, 0x2, 0x4, 0x100, 0x200, 0x400, 0x10000 and 0x20000");
    target.mFlags.Set(flags);
    ReadBlocks(resource, target, where);
    ReadCurves(resource, target, where);
    ReadResourceProperties(resource, target, where);
    // The filter is kept as one more property of the resource, under its own key, and is set after
    // the properties the file lists.
    if (filter != nullptr)
        target.mResourceProperties.SetKeyValue(Symbol(kChoreResClipFilterKey), ReadClipFilter(filter, where));
}

// Adds one position track. Each key is a time and a point: [0.5, 1, 2, 3] puts (1, 2, 3) at time
// 0.5. The keys carry no rotation, so each sample keeps the rotation a new Transform has, and all
// of them use the knot mode.
void ReadTransformCurve(yajl_val curve, size_t index, Animation& animation) {
    const std::string at = "transform " + std::to_string(index);
    CheckMembers(curve, at, {"name", "kind", "keys"});
    const int kind = Integer(curve, "kind", 0, at);
    if (kind < 0 || kind > 255)
        Fail(at + ": \"kind\" is a value kind from 0 to 255");
    auto* value = new KeyframedValue<Transform>();
    // The animation takes hold of the track before its name and keys are read, so a fault that
    // throws from here on does not leak it.
    animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
    value->mName = Symbol(Text(curve, "name", at, true).c_str());
    value->SetType(kind);
    ForEach(Array(curve, "keys", at), [&](yajl_val key, size_t k) {
        const std::string keyAt = at + " key " + std::to_string(k);
        if (!YAJL_IS_ARRAY(key) || key->u.array.len != 4)
            Fail(keyAt + ": [time, x, y, z] expected");
        float numbers[4];
        for (size_t i = 0; i < 4; ++i) {
            yajl_val number = key->u.array.values[i];
            if (!YAJL_IS_NUMBER(number) || !std::isfinite(YAJL_GET_DOUBLE(number)))
                Fail(keyAt + ": [time, x, y, z] of finite numbers expected");
            numbers[i] = static_cast<float>(YAJL_GET_DOUBLE(number));
        }
        Transform sample;
        sample.mTrans = Vector3(numbers[1], numbers[2], numbers[3]);
        value->AddSample(numbers[0], sample, eTangentKnot);
    });
}

// A compressed key track: its keys [time, value, tangent mode ("knot" when left out)] as one
// CompressedKeys<T> of the named value type, in the key-block form animations store.
template <class T, class Convert>
void ReadCompressedKeys(yajl_val curve, const std::string& at, int kind, Animation& animation, Convert convert) {
    // Values, times and modes are collected side by side, one element of each per key, and no
    // track is made until they have all passed. SetKeys takes the complete arrays in one call, so
    // the number of keys has to be known by then.
    std::vector<std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>> values;  // no vector<bool>
    std::vector<float> times;
    std::vector<int> modes;
    ForEach(Array(curve, "keys", at), [&](yajl_val key, size_t k) {
        const std::string keyAt = at + " key " + std::to_string(k);
        // Anything that is not an array counts as 0 elements, which sends it to the same failure
        // and keeps its union from being read as an array.
        const size_t count = YAJL_IS_ARRAY(key) ? key->u.array.len : 0;
        if (count != 2 && count != 3)
            Fail(keyAt + ": [time, value] or [time, value, tangent mode] expected");
        yajl_val time = key->u.array.values[0];
        if (!YAJL_IS_NUMBER(time) || !std::isfinite(YAJL_GET_DOUBLE(time)))
            Fail(keyAt + ": the time is a finite number");
        times.push_back(static_cast<float>(YAJL_GET_DOUBLE(time)));
        // Compares the new time with the one before it. Equal times pass: 0, 1, 1, 2 is accepted
        // and 0, 2, 1 fails at the third key.
        if (times.size() > 1 && !(times.back() >= times[times.size() - 2]))
            Fail(keyAt + ": the keys go in time order");
        // `convert` tests the JSON type and throws with the key's place, so this template needs to
        // know nothing about the value type.
        values.push_back(convert(key->u.array.values[1], keyAt));
        int mode = eTangentKnot;
        if (count == 3) {
            if (!YAJL_IS_STRING(key->u.array.values[2]))
                Fail(keyAt + ": the tangent mode is a name");
            mode = TangentMode(YAJL_GET_STRING(key->u.array.values[2]), keyAt);
            // TangentMode accepts "unknown", so the compressed tracks have to refuse it
            // themselves. A mode that is left out is knot and never gets here as unknown.
            if (mode == eTangentUnknown)
                Fail(keyAt + ": a compressed track has no \"unknown\" tangent mode");
        }
        modes.push_back(mode);
    });
    if (times.empty())
        Fail(at + ": holds no key");
    // 65535 is the largest count that fits in 16 bits.
    if (times.size() > 0xFFFF)
        Fail(at + ": more than 65535 keys");
    auto* track = new CompressedKeys<T>();
    // As with the transform tracks, the animation holds the track first; the missing name or
    // failed SetKeys that may follow then leaks nothing.
    animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(track));
    track->mName = Symbol(Text(curve, "name", at, true).c_str());
    track->SetType(kind);
    // SetKeys wants a plain array of T. The vector cannot supply one for bool, whose values are
    // collected as bytes; the copy turns each byte back into a bool.
    std::unique_ptr<T[]> keys(new T[values.size()]);
    std::copy(values.begin(), values.end(), keys.get());
    if (!track->SetKeys(static_cast<int>(times.size()), keys.get(), times.data(), modes.data()))
        Fail(at + ": no memory for its keys");
}

// Declared ahead because the packed vector reader below needs it and the definition stands further
// down, with the pose readers.
bool ReadNumbers(yajl_val value, size_t count, float* out);

// A compressed vector track ([time, [x, y, z]] keys, tangent mode as for the other tracks),
// packed into the bit streams of CompressedVector3Keys2.
void ReadPackedVectorKeys(yajl_val curve, const std::string& at, int kind, Animation& animation) {
    // Collects and checks the keys as ReadCompressedKeys does, but the results go through
    // PackVector3Keys and PackKeyTimes into two byte streams, so both the number of keys and the
    // size of each stream have limits.
    std::vector<Vector3> values;
    std::vector<float> times;
    std::vector<int> modes;
    ForEach(Array(curve, "keys", at), [&](yajl_val key, size_t k) {
        const std::string keyAt = at + " key " + std::to_string(k);
        const size_t count = YAJL_IS_ARRAY(key) ? key->u.array.len : 0;
        float time = 0.0f, xyz[3] = {0, 0, 0};
        // The count is tested first, so elements 0 and 1 exist when the later conditions read
        // them. ReadNumbers refuses a value that is not exactly three finite numbers.
        if ((count != 2 && count != 3) || !YAJL_IS_NUMBER(key->u.array.values[0]) ||
            !ReadNumbers(key->u.array.values[1], 3, xyz))
            Fail(keyAt + ": [time, [x, y, z]] or [time, [x, y, z], tangent mode] of finite numbers expected");
        time = static_cast<float>(YAJL_GET_DOUBLE(key->u.array.values[0]));
        // The test is on the time after it was narrowed to a float, so one that is finite as a
        // double but too large for a float, such as 1e39, is refused as well. Equal times pass.
        if (!std::isfinite(time) || (!times.empty() && !(time >= times.back())))
            Fail(keyAt + ": the keys go in time order");
        int mode = eTangentKnot;
        if (count == 3) {
            if (!YAJL_IS_STRING(key->u.array.values[2]))
                Fail(keyAt + ": the tangent mode is a name");
            mode = TangentMode(YAJL_GET_STRING(key->u.array.values[2]), keyAt);
            if (mode == eTangentUnknown)
                Fail(keyAt + ": a compressed track has no \"unknown\" tangent mode");
        }
        times.push_back(time);
        values.emplace_back(xyz[0], xyz[1], xyz[2]);
        modes.push_back(mode);
    });
    if (times.empty())
        Fail(at + ": holds no key");
    // The limit is 2^14 - 1 keys here, against 2^16 - 1 for the other compressed tracks.
    if (times.size() > 0x3FFF)
        Fail(at + ": more than 16383 keys");
    std::vector<uint8_t> valueBytes = PackVector3Keys(values, modes), timeBytes = PackKeyTimes(times);
    // The key count alone does not bound the streams, so their sizes are tested after packing.
    // Each has to fit a 16-bit length.
    if (valueBytes.size() > 0xFFFF || timeBytes.size() > 0xFFFF)
        Fail(at + ": too many keys: a stream holds at most 65535 bytes");
    auto* track = new PackedVectorKeys(std::move(valueBytes), std::move(timeBytes));
    animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(track));
    track->mName = Symbol(Text(curve, "name", at, true).c_str());
    track->SetType(kind);
}

// Reads what all compressed tracks have in common and then picks the reader by the "type" member,
// which is required here. Number, bool and text tracks share ReadCompressedKeys and differ only in
// the converter they pass; Vector3 goes to the packed form.
void ReadCompressedTrack(yajl_val curve, size_t index, Animation& animation) {
    const std::string at = "compressed track " + std::to_string(index);
    CheckMembers(curve, at, {"name", "type", "kind", "keys"});
    const int kind = Integer(curve, "kind", 0, at);
    if (kind < 0 || kind > 255)
        Fail(at + ": \"kind\" is a value kind from 0 to 255");
    const std::string type = Text(curve, "type", at, true);
    const auto number = [](yajl_val value, const std::string& where) {
        if (!YAJL_IS_NUMBER(value) || !std::isfinite(YAJL_GET_DOUBLE(value)))
            Fail(where + ": the value is a finite number");
        return static_cast<float>(YAJL_GET_DOUBLE(value));
    };
    // An empty string is a valid key value here, unlike in Text, where an empty member is refused.
    const auto text = [](yajl_val value, const std::string& where) {
        if (!YAJL_IS_STRING(value))
            Fail(where + ": the value is a string");
        return std::string(YAJL_GET_STRING(value));
    };
    if (type == "float")
        ReadCompressedKeys<float>(curve, at, kind, animation, number);
    else if (type == "bool")
        ReadCompressedKeys<bool>(curve, at, kind, animation, [](yajl_val value, const std::string& where) {
            if (!YAJL_IS_TRUE(value) && !YAJL_IS_FALSE(value))
                Fail(where + ": the value is true or false");
            return YAJL_IS_TRUE(value);
        });
    else if (type == "String")
        ReadCompressedKeys<String>(curve, at, kind, animation,
                                   [&](yajl_val value, const std::string& where) { return String(text(value, where).c_str()); });
    else if (type == "Symbol")
        ReadCompressedKeys<Symbol>(curve, at, kind, animation,
                                   [&](yajl_val value, const std::string& where) { return Symbol(text(value, where).c_str()); });
    else if (type == "Vector3")
        ReadPackedVectorKeys(curve, at, kind, animation);
    else
        Fail(at + ": \"type\" is float, bool, String, Symbol or Vector3");
}

// The bytes a compressed track of one of `Types` takes from the key-data block when read; 0
// for any other value.
template <class... Types>
int32_t CompressedKeyDataBytes(const AnimationValueInterfaceBase* value) {
    // The fold tries one dynamic_cast per type in the list. A track can match at most one of them,
    // so `bytes` is set once or stays 0. A null value fails each cast and also gives 0.
    int32_t bytes = 0;
    const auto add = [&](const auto* keys) {
        if (keys != nullptr)
            bytes = keys->KeyDataBytes(keys->GetNumKeys());
    };
    (add(dynamic_cast<const CompressedKeys<Types>*>(value)), ...);
    return bytes;
}

// Packed vector tracks are asked first, since they know the size of their own streams. Anything
// else goes through the list of compressed types and counts as 0 when it is none of them.
int32_t KeyDataBytes(const AnimationValueInterfaceBase* value) {
    if (const auto* keys = dynamic_cast<const PackedVectorKeys*>(value))
        return keys->GetKeyDataSize();
    return CompressedKeyDataBytes<float, bool, String, Symbol>(value);
}

// The key-data block the packed vector tracks need: the reader takes every compressed track's
// arrays from it in the values' order, rounding what it used up to 32 bytes before each value.
// Without a packed track there is none: the other tracks then keep their keys on the heap.
int32_t PackedKeyDataSize(const Animation& animation) {
    // A running total in 64 bits, so that the limit can be tested after the sum without overflow
    // on the way.
    int64_t used = 0;
    bool packed = false;
    for (int32_t i = 0; i < animation.mValues.GetSize(); ++i) {
        const AnimationValueInterfaceBase* value = animation.mValues[i].Get();
        // Rounds up before each value, also before one that takes no bytes. Tracks of 10 and 40
        // bytes give 10, then 32 + 40 = 72. A transform track between them moves the total from 10
        // to 32 and adds nothing, so the result is still 72. The end of the last track is not
        // rounded.
        used = (used + 31) & ~int64_t{31};
        used += KeyDataBytes(value);
        packed = packed || dynamic_cast<const PackedVectorKeys*>(value) != nullptr;
    }
    if (used > INT32_MAX)
        Fail("the animation: its compressed tracks are too long");
    return packed ? static_cast<int32_t>(used) : 0;
}

// A lip-sync track: [time, phoneme, fade-in, hold, fade-out, target contribution] per key (the
// target may be left out: 1), as one stepped keyed value of PhonemeKey named "Phoneme" that
// sets the agent's property of that name.
void ReadPhonemes(yajl_val phonemes, Animation& animation) {
    // A missing list adds no track. An empty list goes on and makes the track call with no keys.
    if (phonemes == nullptr)
        return;
    std::vector<float> times;
    std::vector<PhonemeKey> keys;
    ForEach(phonemes, [&](yajl_val key, size_t k) {
        const std::string at = "phoneme key " + std::to_string(k);
        const size_t count = YAJL_IS_ARRAY(key) ? key->u.array.len : 0;
        if ((count != 5 && count != 6) || !YAJL_IS_STRING(key->u.array.values[1]))
            Fail(at + ": [time, phoneme, fade-in, hold, fade-out(, target)] expected");
        // The last number is the target contribution, preset to 1 for keys that leave it out.
        float numbers[5] = {0, 0, 0, 0, 1};
        for (size_t i = 0; i < count; ++i) {
            if (i == 1)
                continue;
            yajl_val number = key->u.array.values[i];
            if (!YAJL_IS_NUMBER(number) || !std::isfinite(YAJL_GET_DOUBLE(number)))
                Fail(at + ": its times and target are finite numbers");
            // Closes the gap left by the phoneme name at index 1. For [0.2, "AA", 0.05, 0.1, 0.06]
            // the time goes to 0 and elements 2, 3 and 4 go to 1, 2 and 3, giving {0.2, 0.05, 0.1,
            // 0.06, 1}. A sixth element would go to 4.
            numbers[i == 0 ? 0 : i - 1] = static_cast<float>(YAJL_GET_DOUBLE(number));
        }
        // Only a step back in time is refused; two keys may share a time.
        if (!times.empty() && numbers[0] < times.back())
            Fail(at + ": the keys go in time order");
        PhonemeKey phoneme;
        phoneme.mPhoneme = Symbol(YAJL_GET_STRING(key->u.array.values[1]));
        phoneme.mFadeInTime = numbers[1];
        phoneme.mHoldTime = numbers[2];
        phoneme.mFadeOutTime = numbers[3];
        phoneme.mTargetContribution = numbers[4];
        times.push_back(numbers[0]);
        keys.push_back(phoneme);
    });
    animation.mValues.AddElement(Voice_MakePhonemeTrack(Symbol("Phoneme"), eValueKind_Property, times.data(),
                                                        keys.data(), static_cast<int>(keys.size())));
}

// `count` finite numbers of the JSON array `value` into `out`; false when it is not one.
bool ReadNumbers(yajl_val value, size_t count, float* out) {
    // Null is accepted and gives false, so a caller can pass the result of Member straight in. The
    // length must match exactly, and `out` needs room for `count` numbers. When an element is bad,
    // the ones before it have already been written, so `out` is of use only on true.
    if (value == nullptr || !YAJL_IS_ARRAY(value) || value->u.array.len != count)
        return false;
    for (size_t i = 0; i < count; ++i) {
        yajl_val number = value->u.array.values[i];
        if (!YAJL_IS_NUMBER(number) || !std::isfinite(YAJL_GET_DOUBLE(number)))
            return false;
        out[i] = static_cast<float>(YAJL_GET_DOUBLE(number));
    }
    return true;
}

// A local transform: [x, y, z] or [x, y, z, qx, qy, qz, qw] (the rotation normalised).
Transform ReadJointTransform(yajl_val value, const std::string& where) {
    // Preset to no offset and the identity rotation (0, 0, 0, 1), which is what remains when only
    // three numbers are given.
    float numbers[7] = {0, 0, 0, 0, 0, 0, 1};
    // Counted before ReadNumbers is called, because two lengths are valid and the call needs to
    // know which one to expect. Anything that is no array counts as 0 and fails.
    const size_t count = value != nullptr && YAJL_IS_ARRAY(value) ? value->u.array.len : 0;
    if ((count != 3 && count != 7) || !ReadNumbers(value, count, numbers))
        Fail(where + ": [x, y, z] or [x, y, z, qx, qy, qz, qw] of finite numbers expected");
    Transform out;
    out.mTrans = Vector3(numbers[0], numbers[1], numbers[2]);
    out.mRot = Quaternion(numbers[3], numbers[4], numbers[5], numbers[6]);
    // A squared length under 1e-12 is a length under one millionth, too short to give a direction
    // when normalised. A rotation of (0, 0, 0, 2) passes and becomes (0, 0, 0, 1).
    if (out.mRot.LengthSquared() < 1e-12f)
        Fail(where + ": the rotation has no length");
    out.mRot.Normalize();
    return out;
}

// Reads the joint names first, because their number fixes how long each key has to be. Each key
// then becomes one sample with a transform and a tangent mode for every joint, in the order of the
// names.
void ReadPose(yajl_val pose, Animation& animation) {
    if (pose == nullptr)
        return;
    const std::string at = "the pose";
    CheckMembers(pose, at, {"joints", "keys"});
    auto* value = new SkeletonPoseValue();
    // Handed to the animation before the joints and keys are read, so a fault in them does not
    // leak the value.
    animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
    value->mName = Symbol("SkeletonPose");
    value->SetType(eValueKind_SkeletonPose);
    ForEach(Array(pose, "joints", at), [&](yajl_val joint, size_t) {
        if (!YAJL_IS_STRING(joint) || *YAJL_GET_STRING(joint) == '\0')
            Fail(at + ": joints are named by non-empty strings");
        // Homogeneous data: a pose names no joint to the skeleton, so poses of different joints
        // of one character bind alike and can all play on it.
        SkeletonPoseValue::BoneEntry* bone = value->mBones.AddElement();
        bone->mName = Symbol(YAJL_GET_STRING(joint));
        bone->mFlags = SkeletonPoseValue::kBoneHidden;
    });
    const size_t joints = static_cast<size_t>(value->mBones.GetSize());
    if (joints == 0)
        Fail(at + ": \"joints\" names no joint");
    // The start value for the comparison below, so the first key's time must lie above -1; 0
    // passes.
    float lastTime = -1.0f;
    ForEach(Array(pose, "keys", at), [&](yajl_val key, size_t k) {
        const std::string keyAt = at + " key " + std::to_string(k);
        // A last string names the key's tangent mode (knot when left out).
        const bool named = YAJL_IS_ARRAY(key) && key->u.array.len == joints + 2 &&
                           YAJL_IS_STRING(key->u.array.values[joints + 1]);
        // With 2 joints a key has 3 elements, [time, first, second], or 4 when the last one is a
        // mode name. Four elements whose last is not a string are refused, because `named` is then
        // false and 3 are expected.
        if (!YAJL_IS_ARRAY(key) || key->u.array.len != joints + 1 + (named ? 1 : 0))
            Fail(keyAt + ": [time, one transform per joint] expected");
        const int mode = named ? TangentMode(YAJL_GET_STRING(key->u.array.values[joints + 1]), keyAt) : eTangentKnot;
        float time = 0.0f;
        yajl_val first = key->u.array.values[0];
        // `time` is assigned inside the condition, after the type and finite tests have passed.
        // The comparison is strict, unlike in the compressed tracks: two pose keys at the same
        // time are refused.
        if (!YAJL_IS_NUMBER(first) || !std::isfinite(YAJL_GET_DOUBLE(first)) || (time = float(YAJL_GET_DOUBLE(first))) <= lastTime)
            Fail(keyAt + ": a finite time after the key before expected");
        lastTime = time;
        SkeletonPoseValue::Sample* sample = value->mSamples.AddElement();
        sample->mTime = time;
        for (size_t j = 0; j < joints; ++j) {
            sample->mValues.AddElement(ReadJointTransform(key->u.array.values[j + 1], keyAt + " joint " + std::to_string(j)));
            // The key's one mode is stored once per joint, so mTangents stays as long as mValues.
            sample->mTangents.AddElement(mode);
        }
    });
    if (value->mSamples.GetSize() == 0)
        Fail(at + ": \"keys\" holds no key");
    // Called once, after the last sample is in place.
    value->SetRecipTimes();
}

// Fills an entry of its own and adds it to the skeleton only after all checks have passed, so a
// faulty joint is never in the list. The mirror joint is stored by name here and looked up later,
// since it may come further down the file.
void ReadJoint(yajl_val joint, size_t index, Skeleton& skeleton) {
    const std::string where = "joint " + std::to_string(index);
    CheckMembers(joint, where, {"name", "parent", "pos", "rot", "mirror", "groups"});
    const std::string text = Text(joint, "name", where, true);
    const Symbol name(text.c_str());
    if (skeleton.FindEntryIndex(name) >= 0)
        Fail(where + ": a joint named \"" + text + "\" is there already");
    Skeleton::Entry entry;
    entry.mJointName = name;
    const std::string parent = Text(joint, "parent", where, false);
    if (!parent.empty()) {
        entry.mParentName = Symbol(parent.c_str());
        // Looks among the joints already added, which forces each parent to come before its
        // children. A loop is therefore impossible, and a joint that names itself as its parent
        // fails, as it is not in the list yet.
        entry.mParentIndex = skeleton.FindEntryIndex(entry.mParentName);
        if (entry.mParentIndex < 0)
            Fail(where + ": the parent \"" + parent + "\" is not a joint given before it");
    }
    float numbers[4] = {0, 0, 0, 1};
    // The presence test is needed because ReadNumbers gives false for an absent member too;
    // without it, leaving "pos" out would be a fault instead of meaning the origin.
    if (Member(joint, "pos") != nullptr && !ReadNumbers(Member(joint, "pos"), 3, numbers))
        Fail(where + ": \"pos\" must be [x, y, z] of finite numbers");
    entry.mLocalPos = Vector3(numbers[0], numbers[1], numbers[2]);
    float rotation[4] = {0, 0, 0, 1};
    if (Member(joint, "rot") != nullptr && !ReadNumbers(Member(joint, "rot"), 4, rotation))
        Fail(where + ": \"rot\" must be [qx, qy, qz, qw] of finite numbers");
    entry.mLocalQuat = Quaternion(rotation[0], rotation[1], rotation[2], rotation[3]);
    // The same limit as for pose transforms: a rotation with practically no length cannot be
    // normalised.
    if (entry.mLocalQuat.LengthSquared() < 1e-12f)
        Fail(where + ": the rotation has no length");
    entry.mLocalQuat.Normalize();
    const std::string mirror = Text(joint, "mirror", where, false);
    if (!mirror.empty())
        entry.mMirrorBoneName = Symbol(mirror.c_str());
    if (yajl_val groups = Member(joint, "groups")) {
        if (!YAJL_IS_OBJECT(groups))
            Fail(where + ": \"groups\" must be an object of group weights");
        for (size_t g = 0; g < groups->u.object.len; ++g) {
            yajl_val weight = groups->u.object.values[g];
            if (!YAJL_IS_NUMBER(weight) || !std::isfinite(YAJL_GET_DOUBLE(weight)))
                Fail(where + ": the weight of group \"" + KeyAt(groups, g) + "\" must be a number");
            // Group names are free text and nothing checks them against a list; the weight has to
            // be finite but is not held to a range.
            entry.mResourceGroupMembership[String(KeyAt(groups, g))] = static_cast<float>(YAJL_GET_DOUBLE(weight));
        }
    }
    *skeleton.mEntries.AddElement() = entry;
}

// Must run after the resources of the same chore have been read, because the agent stores indices
// and a name that is not found is a fault.
void ReadAgent(yajl_val agent, size_t index, Chore& chore) {
    const std::string where = "agent " + std::to_string(index);
    CheckMembers(agent, where, {"name", "resources", "blocking"});
    const std::string name = Text(agent, "name", where, true);
    if (chore.FindAgent(Symbol(name.c_str())) >= 0)
        Fail(where + ": an agent named \"" + name + "\" is there already");
    ChoreAgent& target = *chore.GetAgent(chore.AddAgent(String(name.c_str())));
    ForEach(Array(agent, "resources", where), [&](yajl_val resource, size_t) {
        if (!YAJL_IS_STRING(resource))
            Fail(where + ": resources are named by strings");
        DCArray<int> found;
        if (!chore.FindResourcesByName(Symbol(YAJL_GET_STRING(resource)), found))
            Fail(where + ": no resource is named \"" + YAJL_GET_STRING(resource) + "\"");
        // Names are unique within a chore, as ReadResource and ReadCut refuse repeats, so the
        // first match is the one that is meant.
        target.AddResourceIndex(found[0]);
    });
    // Called for its effect on the agent; the result is not used.
    if (Boolean(agent, "blocking", false, where))
        target.GetBlockingResource(true);
}

// Parses `text` and runs `read` on its root; false with `pError` filled on a fault of either.
template <class Read>
bool ReadJson(const std::string& text, std::string* pError, Read read) {
    // `pError` is written on both kinds of fault, so it must point to a string. On success it is
    // left untouched.
    char parseError[256] = {};
    yajl_val root = JsonTreeParse(text, parseError, sizeof(parseError));
    // No tree exists after a parse failure, so there is nothing to free on this path.
    if (root == nullptr) {
        *pError = std::string("not JSON: ") + parseError;
        return false;
    }
    bool built = true;
    try {
        read(root);
    } catch (const ChoreSourceError& error) {
        *pError = error.mMessage;
        built = false;
    }
    // Reached after success and after a reader's fault alike. All strings and keys taken from the
    // tree end here, which is why the readers copy them into String, Symbol or std::string.
    yajl_tree_free(root);
    return built;
}

// A correspondence point: [time, flag name ...].
void ReadCorrespondencePoint(yajl_val point, const std::string& where, BlendEntry& entry) {
    // One point may carry several flags or none: [0.5] is a valid point at 0.5 that names no flag.
    if (!YAJL_IS_ARRAY(point) || point->u.array.len == 0 || !YAJL_IS_NUMBER(point->u.array.values[0]))
        Fail(where + ": a point is [time, flag name ...]");
    const double time = YAJL_GET_DOUBLE(point->u.array.values[0]);
    if (!std::isfinite(time) || time < 0.0)
        Fail(where + ": a point's time must be 0 or more");
    CorrespondencePoint* added = entry.mCorrespondencePoints.AddElement();
    added->mfTime = static_cast<float>(time);
    int32_t count = 0;
    const char* const* names = CorrespondencePoint::GetFlagNames(&count);
    for (size_t i = 1; i < point->u.array.len; ++i) {
        yajl_val flag = point->u.array.values[i];
        // An element that is not a string becomes an empty name, so it fails in the lookup below
        // with the same message as an unknown flag.
        const std::string name = YAJL_IS_STRING(flag) ? YAJL_GET_STRING(flag) : std::string();
        const auto found = std::find_if(names, names + count, [&](const char* each) { return name == each; });
        if (found == names + count)
            Fail(where + ": \"" + name + "\" is no correspondence point flag");
        // The lists of names and values run in parallel, so the position of the name gives the
        // value: the third name takes the third value. Each flag is added to those before it.
        added->mFlags |= static_cast<int32_t>(CorrespondencePoint::GetFlagValues()[found - names]);
    }
}

// Relies on the graph's number of dimensions being set, because that decides the form of "at". The
// entry is added first and then filled in place.
void ReadBlendEntry(yajl_val entry, size_t index, BlendGraph& graph) {
    const std::string where = "entry " + std::to_string(index);
    CheckMembers(entry, where, {"at", "animation", "chore", "length", "comment", "points"});
    BlendEntry& added = *graph.mEntries.AddElement();
    if (Member(entry, "at") == nullptr)
        Fail(where + ": \"at\" is missing");
    // One parameter takes a bare number, as in "at": 1.5. Two or three take an array of exactly
    // that length; for two, [0.5, 1] becomes (0.5, 1, 0) with the third coordinate left at 0.
    if (graph.mNumDimensions == 1) {
        added.mParameterValues.x = static_cast<float>(Number(entry, "at", 0.0, where));
    } else {
        float at[3] = {0, 0, 0};
        if (!ReadNumbers(Member(entry, "at"), static_cast<size_t>(graph.mNumDimensions), at))
            Fail(where + ": \"at\" must be " + std::to_string(graph.mNumDimensions) + " finite numbers, one per parameter");
        added.mParameterValues = Vector3(at[0], at[1], at[2]);
    }
    const std::string animation = Text(entry, "animation", where, false);
    const std::string chore = Text(entry, "chore", where, false);
    // Equal means that both are given or neither is, and either case is refused.
    if (animation.empty() == chore.empty())
        Fail(where + ": give an \"animation\" or a \"chore\"");
    // The entry is bound by name and by the type that matches the member used. Nothing tests here
    // whether the resource exists, which is why the length has to come from the file.
    added.mAnimOrChore.SetFromAddress(ResourceAddress(Symbol((animation.empty() ? chore : animation).c_str())),
                                      animation.empty() ? GetTypeDescription<Chore>() : GetTypeDescription<Animation>());
    const double length = Number(entry, "length", 0.0, where);
    if (!(length > 0.0))
        Fail(where + ": \"length\" must be above 0");
    added.mfAnimOrChoreLength = static_cast<float>(length);
    added.mComment = String(Text(entry, "comment", where, false).c_str());
    ForEach(Array(entry, "points", where),
            [&](yajl_val point, size_t) { ReadCorrespondencePoint(point, where, added); });
    // The first entry sets the least number of points for all the others; more are allowed. For
    // the first entry itself the comparison is with its own count and passes.
    if (added.mCorrespondencePoints.GetSize() < graph.mEntries[0].mCorrespondencePoints.GetSize())
        Fail(where + ": fewer correspondence points than the first entry");
}

// The line of a one-parameter graph: a key per entry at its position, valued by its index.
KeyframedValue<int>* BuildLine(const BlendGraph& graph) {
    // Entries may be listed in any order. Positions 2, 0, 1 for entries 0, 1, 2 are sorted to (0,
    // 1), (1, 2), (2, 0), so the line has entry 1 at 0, entry 2 at 1 and entry 0 at 2.
    std::vector<std::pair<float, int>> keys;
    for (int32_t i = 0; i < graph.mEntries.GetSize(); ++i)
        keys.emplace_back(graph.mEntries[i].mParameterValues.x, i);
    std::sort(keys.begin(), keys.end());
    // After sorting, equal positions are neighbours, so one pass over adjacent keys finds them
    // all. This runs before the line is created, so a fault has nothing to clean up.
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].first == keys[i - 1].first)
            Fail("entries " + std::to_string(keys[i - 1].second) + " and " + std::to_string(keys[i].second) +
                 " stand at the same point");
    auto* line = new KeyframedValue<int>();
    // Stepped, because the value is an index: a number between two indices would name no entry.
    for (const auto& [at, entry] : keys)
        line->AddSample(at, entry, eTangentStepped);
    return line;
}

// A cell's point index: an entry, or in a hull cell's last place 0xFFFE or 0xFFFF.
uint16_t CellPoint(yajl_val value, int32_t entries, bool last, const std::string& where) {
    // A missing value or one that is no number becomes -1, which fails both tests below.
    const double index = value != nullptr && YAJL_IS_NUMBER(value) ? YAJL_GET_DOUBLE(value) : -1.0;
    const bool hull = last && (index == 0xFFFE || index == 0xFFFF);
    // With 5 entries, 0 to 4 pass, while 5 and 2.5 are refused. 65535 passes only when `last` is
    // true, so the first places of a cell always name real entries.
    if (!hull && !(index >= 0.0 && index < entries && index == std::floor(index)))
        Fail(where + ": a point is the index of an entry" + (last ? " (or 65534, 65535 in a hull cell)" : ""));
    return static_cast<uint16_t>(index);
}

// `count` whole numbers of the JSON array `value` as int32 neighbours (negative: none).
void ReadNeighbours(yajl_val value, size_t count, int32_t* out, const std::string& where) {
    // Room for four numbers, so `count` may be 3 or 4, as for the two kinds of cell.
    float numbers[4] = {0, 0, 0, 0};
    if (!ReadNumbers(value, count, numbers))
        Fail(where + ": \"neighbours\" must be " + std::to_string(count) + " cell indices");
    for (size_t i = 0; i < count; ++i) {
        // The numbers pass through floats, which hold whole numbers exactly up to 16777216; the
        // limit of 1e7 stays below that, so no index is changed by rounding. Negative values such
        // as -1 pass unchanged.
        if (numbers[i] != std::floor(numbers[i]) || std::fabs(numbers[i]) > 1e7f)
            Fail(where + ": \"neighbours\" must be " + std::to_string(count) + " cell indices");
        out[i] = static_cast<int32_t>(numbers[i]);
    }
}

// The hull rays, one per entry of `dimensions` numbers each (absent: all zero), after the
// entries' positions in the block at `points`.
void WriteVerticesAndRays(yajl_val root, const BlendGraph& graph, size_t stride, unsigned char* points,
                          unsigned char* rays) {
    // Serves both kinds of cell through `stride`: 8 bytes for two parameters and 12 for three.
    // Both `points` and `rays` need room for one stride per entry.
    const int32_t entries = graph.mEntries.GetSize();
    for (int32_t i = 0; i < entries; ++i) {
        const Vector3& at = graph.mEntries[i].mParameterValues;
        const float position[3] = {at.x, at.y, at.z};
        // Copies only the first `stride` bytes, so with a stride of 8 x and y are written and z is
        // left out.
        std::memcpy(points + stride * static_cast<size_t>(i), position, stride);
    }
    yajl_val list = Array(root, "rays", "the graph");
    // Nothing is written without a list, so the ray bytes stay as the allocation left them.
    if (list == nullptr)
        return;
    if (list->u.array.len != static_cast<size_t>(entries))
        Fail("the graph: \"rays\" holds one hull ray per entry");
    ForEach(list, [&](yajl_val ray, size_t i) {
        float numbers[3] = {0, 0, 0};
        // The stride also gives the expected length: 8 / 4 = 2 numbers, or 12 / 4 = 3.
        if (!ReadNumbers(ray, stride / sizeof(float), numbers))
            Fail("ray " + std::to_string(i) + ": " + std::to_string(stride / sizeof(float)) + " finite numbers expected");
        std::memcpy(rays + stride * i, numbers, stride);
    });
}

// The triangulation of a two-parameter graph: its cells as the engine keeps them, the entries'
// positions as its points.
DelaunayTriangleSet* BuildTriangleSet(yajl_val root, const BlendGraph& graph) {
    // Writes a single block of bytes in three parts: the cells, then the positions of the entries,
    // then the hull rays. The entries must all have been read, since their number sets the size of
    // the block and the range of valid point indices.
    yajl_val cells = Array(root, "triangles", "the graph");
    if (cells == nullptr || cells->u.array.len == 0)
        Fail("the graph: a graph over two parameters gives its \"triangles\"");
    if (Member(root, "tetrahedra") != nullptr)
        Fail("the graph: \"tetrahedra\" belong to a graph over three parameters");
    // Owned here until the end, because a fault in any cell or ray throws; only a complete set is
    // released to the caller.
    auto set = std::make_unique<DelaunayTriangleSet>();
    set->mTriCount = static_cast<int32_t>(cells->u.array.len);
    // Both counts are set before GetRawSize is called, which takes no arguments and has only the
    // set to work from.
    set->mVertexCount = graph.mEntries.GetSize();
    if (!set->mRaw.Allocate(set->GetRawSize()))
        Fail("the graph: no memory for its triangles");
    unsigned char* raw = set->mRaw.GetData();
    ForEach(cells, [&](yajl_val cell, size_t i) {
        const std::string where = "triangle " + std::to_string(i);
        CheckMembers(cell, where, {"points", "neighbours"});
        yajl_val points = Array(cell, "points", where);
        if (points == nullptr || points->u.array.len != 3)
            Fail(where + ": \"points\" must be 3 point indices");
        int32_t neighbours[3];
        ReadNeighbours(Member(cell, "neighbours"), 3, neighbours, where);
        uint16_t indices[3];
        for (size_t k = 0; k < 3; ++k)
            indices[k] = CellPoint(points->u.array.values[k], set->mVertexCount, k == 2, where);
        unsigned char* at = raw + DelaunayTriangleSet::kTriangleBytes * i;
        // Within a cell, the three 4-byte neighbours fill bytes 0 to 11 and the three 2-byte point
        // indices bytes 12 to 17. They are copied as bytes into the raw block.
        std::memcpy(at, neighbours, sizeof(neighbours));
        std::memcpy(at + 12, indices, sizeof(indices));
    });
    // The points begin after the last cell and the rays after the last point. With 4 entries the
    // rays start 4 * 8 = 32 bytes behind the points.
    unsigned char* points = raw + DelaunayTriangleSet::kTriangleBytes * static_cast<size_t>(set->mTriCount);
    WriteVerticesAndRays(root, graph, 8, points, points + 8 * static_cast<size_t>(set->mVertexCount));
    return set.release();
}

// The tetrahedral mesh of a three-parameter graph: per cell its three weight rows, four
// neighbours and four points, as the engine keeps them; the entries' positions as its points.
TetrahedralMeshData* BuildTetrahedralMesh(yajl_val root, const BlendGraph& graph) {
    // Follows the same plan as BuildTriangleSet, with cells, positions and rays in one block, but
    // each cell also brings its weight rows from the file. They are stored as given; nothing here
    // compares them with the positions of the points.
    yajl_val cells = Array(root, "tetrahedra", "the graph");
    if (cells == nullptr || cells->u.array.len == 0)
        Fail("the graph: a graph over three parameters gives its \"tetrahedra\"");
    if (Member(root, "triangles") != nullptr)
        Fail("the graph: \"triangles\" belong to a graph over two parameters");
    auto mesh = std::make_unique<TetrahedralMeshData>();
    mesh->mTetrahedraCount = static_cast<int32_t>(cells->u.array.len);
    mesh->mVertexCount = graph.mEntries.GetSize();
    if (!mesh->mRaw.Allocate(mesh->GetRawSize()))
        Fail("the graph: no memory for its tetrahedra");
    unsigned char* raw = mesh->mRaw.GetData();
    ForEach(cells, [&](yajl_val cell, size_t i) {
        const std::string where = "tetrahedron " + std::to_string(i);
        CheckMembers(cell, where, {"rows", "points", "neighbours"});
        yajl_val rows = Array(cell, "rows", where);
        float numbers[12];
        if (rows == nullptr || rows->u.array.len != 3)
            Fail(where + ": \"rows\" must be three rows of 4 finite numbers");
        // Row r goes to numbers 4r to 4r + 3, so the third row fills 8 to 11.
        for (size_t r = 0; r < 3; ++r)
            if (!ReadNumbers(rows->u.array.values[r], 4, numbers + 4 * r))
                Fail(where + ": \"rows\" must be three rows of 4 finite numbers");
        yajl_val points = Array(cell, "points", where);
        if (points == nullptr || points->u.array.len != 4)
            Fail(where + ": \"points\" must be 4 point indices");
        int32_t neighbours[4];
        ReadNeighbours(Member(cell, "neighbours"), 4, neighbours, where);
        uint16_t indices[4];
        for (size_t k = 0; k < 4; ++k)
            indices[k] = CellPoint(points->u.array.values[k], mesh->mVertexCount, k == 3, where);
        unsigned char* at = raw + TetrahedralMeshData::kTetrahedronBytes * i;
        // Within a cell, the 12 floats take bytes 0 to 47, the four neighbours 48 to 63 and the
        // four point indices 64 to 71.
        std::memcpy(at, numbers, sizeof(numbers));
        std::memcpy(at + 48, neighbours, sizeof(neighbours));
        std::memcpy(at + 64, indices, sizeof(indices));
    });
    unsigned char* points = raw + TetrahedralMeshData::kTetrahedronBytes * static_cast<size_t>(mesh->mTetrahedraCount);
    WriteVerticesAndRays(root, graph, 12, points, points + 12 * static_cast<size_t>(mesh->mVertexCount));
    return mesh.release();
}

// The chore's length: "length" when given, else computed from its blocks.
void ReadChoreLength(yajl_val root, Chore& chore, const std::string& where) {
    // The fallback of -1 reaches SetLength only when the member is absent, because a length of 0
    // or less written in the file is refused. The blocks have to be read before this, as the
    // computed length depends on them.
    const double length = Number(root, "length", -1.0, where);
    if (length <= 0.0 && Member(root, "length") != nullptr)
        Fail(where + ": \"length\" must be above 0");
    chore.SetLength(static_cast<float>(length));
}

// For resources from GetCuts only: the cast is not checked and relies on ReadCut having embedded a
// Chore in each of them.
Chore* CutChore(const ChoreResource& cut) {
    return static_cast<Chore*>(cut.mhObject.GetHandleObjectPointer());
}

// One of the "cuts": a variant of the base chore with resources and agents of its own,
// stored embedded in the base as a resource flagged a cut (and the master cut, which playing
// the base plays instead).
void ReadCut(yajl_val cut, size_t index, Chore& base, std::vector<PendingLink>& links) {
    // Builds the cut as a chore of its own with the same resource and agent readers as the base,
    // and embeds it in the base at the end. The base's name and flags must be set beforehand: the
    // name is compared here and the flags are the cut's default.
    const std::string where = "cut " + std::to_string(index);
    CheckMembers(cut, where, {"name", "master", "flags", "length", "resources", "agents"});
    const std::string name = Text(cut, "name", where, true);
    DCArray<int> existing;
    // The base's own name is refused as well, since links find their chore by name and could not
    // tell the two apart.
    if (base.FindResourcesByName(Symbol(name.c_str()), existing) || Symbol(name.c_str()) == Symbol(base.mName))
        Fail(where + ": a resource named \"" + name + "\" is there already");
    const bool master = Boolean(cut, "master", false, where);
    // The cuts read so far are in this list because each call ends with RebuildCuts.
    for (const Ptr<ChoreResource>& other : base.GetCuts())
        if (master && other->mFlags.Test(eChoreResMasterCut))
            Fail(where + ": only one cut is the master cut");
    SymbolTable::RegisterName(name.c_str());
    // Owned here until the handle takes it: a fault in the cut throws.
    auto owned = std::make_unique<Chore>();
    Chore& chore = *owned;
    chore.mName = String(name.c_str());
    // A cut without "flags" takes those of the base. The cut mark is added in either case, so the
    // file need not give it.
    chore.mFlags.mFlags = Integer(cut, "flags", base.mFlags.mFlags, where) | eChoreIsCut;
    chore.SetBaseChore(Ptr<Chore>(&base));
    const std::string inCut = where + " \"" + name + "\"";
    // Marks where this cut's links begin, so that only they get the cut's name in front and those
    // of the base and of earlier cuts stay as they are.
    const size_t firstLink = links.size();
    ForEach(Array(cut, "resources", inCut), [&](yajl_val resource, size_t i) {
        try {
            ReadResource(resource, i, chore, links);
        } catch (const ChoreSourceError& error) {
            // Adds the cut to the place, so a message reads like: cut 0 "night" resource 2:
            // unknown member.
            Fail(inCut + " " + error.mMessage);
        }
    });
    // Links are checked after this function has returned, outside the try block above, so their
    // place has to be completed here.
    for (size_t i = firstLink; i < links.size(); ++i)
        links[i].mWhere = inCut + " " + links[i].mWhere;
    // After the resources, because an agent of the cut names the cut's own resources.
    ForEach(Array(cut, "agents", inCut), [&](yajl_val agent, size_t i) {
        try {
            ReadAgent(agent, i, chore);
        } catch (const ChoreSourceError& error) {
            Fail(inCut + " " + error.mMessage);
        }
    });
    ReadChoreLength(cut, chore, inCut);
    MetaClassDescription* type = GetTypeDescription<Chore>();
    // Ownership passes to the handle here, after all of the cut's content has been read without a
    // fault.
    HandleBase handle = HandleObjectCache::Get()->CreateDetachedHandle(Symbol(name.c_str()), owned.release(), type, true);
    const int added = base.AddResource(Symbol(name.c_str()), type, eAddResource_Embed, &handle);
    base.GetResource(added)->mFlags.Set(eChoreResCut | (master ? eChoreResMasterCut : 0));
    // Brings the list behind GetCuts up to date for the next cut's master test, for CheckLinks and
    // for resolving the links.
    base.RebuildCuts();
}

// Every linked resource names the base chore or one of its cuts.
void CheckLinks(const std::vector<PendingLink>& links, const Chore& base) {
    // A link inside a cut is held to the same names as one in the base: the base or any of its
    // cuts, wherever they stand in the file.
    for (const PendingLink& link : links) {
        const Symbol name(link.mName.c_str());
        bool found = name == Symbol(base.mName);
        for (const Ptr<ChoreResource>& cut : base.GetCuts())
            found = found || cut->mResName == name;
        if (!found)
            Fail(link.mWhere + ": the linked \"" + link.mName + "\" names neither the chore nor one of its cuts");
    }
}

}  // namespace

bool BuildChoreFromJson(const std::string& text, const std::string& name, Chore& chore, std::string* pError) {
    return ReadJson(text, pError, [&](yajl_val root) {
        CheckMembers(root, "the chore", {"length", "flags", "resources", "cuts", "agents"});
        // Set before any cut is read, because ReadCut compares its name with this one, and
        // CheckLinks does so later.
        chore.mName = String(name.c_str());
        SymbolTable::RegisterName(name.c_str());
        GetTypeDescription<Chore>();  // a linked resource names its type by the extension "chore"
        chore.mFlags.mFlags = Integer(root, "flags", eChoreBackgroundLoop, "the chore");
        // The mark belongs to ReadCut, which adds it to the chores it makes.
        if (chore.mFlags.Test(eChoreIsCut))
            Fail("the chore: a chore of its own is no cut (flag 0x40)");
        std::vector<PendingLink> links;
        // The base's resources come first, then the cuts, then the agents. A cut is itself a
        // resource of the base by the time the agents are read, so an agent may name one.
        ForEach(Array(root, "resources", "the chore"),
                [&](yajl_val resource, size_t i) { ReadResource(resource, i, chore, links); });
        ForEach(Array(root, "cuts", "the chore"), [&](yajl_val cut, size_t i) { ReadCut(cut, i, chore, links); });
        ForEach(Array(root, "agents", "the chore"), [&](yajl_val agent, size_t i) { ReadAgent(agent, i, chore); });
        // Comes after the resources, as a missing "length" is worked out from their blocks.
        ReadChoreLength(root, chore, "the chore");
        // Resolved as the game's read resolves them, so that the stored handles name their chores.
        CheckLinks(links, chore);
        // Runs after CheckLinks, so each linked name is known to have a chore. The cuts hold links
        // of their own and are resolved one by one.
        chore.ResolveLinks();
        for (const Ptr<ChoreResource>& cut : chore.GetCuts())
            CutChore(*cut)->ResolveLinks();
    });
}

bool BuildAnimationFromJson(const std::string& text, const std::string& name, Animation& animation,
                            std::string* pError) {
    return ReadJson(text, pError, [&](yajl_val root) {
        CheckMembers(root, "the animation", {"length", "transforms", "compressed", "pose", "phonemes"});
        animation.mName = Symbol(name.c_str());
        // The fallback of 0 fails the next test, which makes "length" a required member with the
        // same message for absent and invalid values.
        const double length = Number(root, "length", 0.0, "the animation");
        if (length <= 0.0)
            Fail("the animation: \"length\" must be above 0");
        animation.mLength = static_cast<float>(length);
        ForEach(Array(root, "transforms", "the animation"),
                [&](yajl_val curve, size_t i) { ReadTransformCurve(curve, i, animation); });
        ForEach(Array(root, "compressed", "the animation"),
                [&](yajl_val curve, size_t i) { ReadCompressedTrack(curve, i, animation); });
        // Sums over the tracks already in mValues, so it must follow both loops above.
        animation.mValueDataSize = PackedKeyDataSize(animation);
        ReadPose(Member(root, "pose"), animation);
        ReadPhonemes(Array(root, "phonemes", "the animation"), animation);
    });
}

bool BuildTransitionMapFromJson(const std::string& text, TransitionMap& map, std::string* pError) {
    return ReadJson(text, pError, [&](yajl_val root) {
        CheckMembers(root, "the transition map", {"groups"});
        yajl_val groups = Member(root, "groups");
        if (groups == nullptr || !YAJL_IS_OBJECT(groups) || groups->u.object.len == 0)
            Fail("the transition map: \"groups\" must name a group and its curve");
        for (size_t g = 0; g < groups->u.object.len; ++g) {
            const std::string at = std::string("the transition map group \"") + KeyAt(groups, g) + "\"";
            yajl_val keys = groups->u.object.values[g];
            // ReadFloatKeys takes its node as an array without testing it, so the test has to be
            // made here. An empty list is refused because the default keys are removed below and
            // the curve would be left with none.
            if (!YAJL_IS_ARRAY(keys) || keys->u.array.len == 0)
                Fail(at + ": its curve's keys expected");
            // The group's curve replaces the default one.
            KeyframedValue<float>& curve = map.mTransitionRemappers[String(KeyAt(groups, g))].mRemapper.mRemapKeys;
            curve.mSamples.Truncate(0);
            ReadFloatKeys(keys, curve, at);
        }
    });
}

// Expects an empty skeleton: the joints are appended, and the second pass takes position i in the
// skeleton to be joint i of the file.
bool BuildSkeletonFromJson(const std::string& text, Skeleton& skeleton, std::string* pError) {
    return ReadJson(text, pError, [&](yajl_val root) {
        CheckMembers(root, "the skeleton", {"joints"});
        yajl_val joints = Array(root, "joints", "the skeleton");
        ForEach(joints, [&](yajl_val joint, size_t i) { ReadJoint(joint, i, skeleton); });
        // This also covers a missing "joints" member, so `joints` is not null when the loop below
        // uses it for a message.
        if (skeleton.mEntries.GetSize() == 0)
            Fail("the skeleton: \"joints\" names no joint");
        if (skeleton.mEntries.GetSize() > Skeleton::kMaxJoints)
            Fail("the skeleton: more than " + std::to_string(Skeleton::kMaxJoints) + " joints");
        // Mirrors are looked up in a second pass because the two joints of a pair name each other,
        // and one of them necessarily comes later. Joints without a mirror are skipped and keep
        // the index they had.
        for (int32_t i = 0; i < skeleton.mEntries.GetSize(); ++i) {
            Skeleton::Entry& entry = skeleton.mEntries[i];
            if (entry.mMirrorBoneName.IsEmpty())
                continue;
            entry.mMirrorBoneIndex = skeleton.FindEntryIndex(entry.mMirrorBoneName);
            if (entry.mMirrorBoneIndex < 0)
                Fail("joint " + std::to_string(i) + ": the mirror \"" +
                     Text(joints->u.array.values[i], "mirror", "joint", true) + "\" is no joint");
        }
        // Last, when the parent and mirror indices have all been found.
        skeleton.DeriveRestData();
    });
}

// Works in a fixed order: the parameters give the number of dimensions, the entries need that
// number for their positions, and the geometry needs the complete list of entries.
bool BuildBlendGraphFromJson(const std::string& text, BlendGraph& graph, std::string* pError) {
    return ReadJson(text, pError, [&](yajl_val root) {
        CheckMembers(root, "the graph", {"type", "parameters", "dampening", "dampen", "timeScale", "comment", "entries",
                                         "triangles", "tetrahedra", "rays"});
        // When "type" is left out or is "looping", the graph keeps the type it came with; only
        // "non-looping" changes it.
        const std::string type = Text(root, "type", "the graph", false);
        if (type == "non-looping")
            graph.mBlendGraphType.mVal = BlendGraph::EnumBlendGraphType::eBlendgraph_NonLooping;
        else if (!type.empty() && type != "looping")
            Fail("the graph: \"type\" is \"looping\" or \"non-looping\"");
        ForEach(Array(root, "parameters", "the graph"), [&](yajl_val parameter, size_t) {
            if (!YAJL_IS_STRING(parameter) || *YAJL_GET_STRING(parameter) == '\0')
                Fail("the graph: a parameter is the name of an agent key");
            graph.mParameters.AddElement(Symbol(YAJL_GET_STRING(parameter)));
        });
        const int32_t dimensions = graph.mParameters.GetSize();
        if (dimensions < 1 || dimensions > 3)
            Fail("the graph: one, two or three parameters");
        // Set before the entries are read, as ReadBlendEntry uses it to decide how many numbers
        // "at" has.
        graph.mNumDimensions = dimensions;
        graph.mNumGeometryDimensions = dimensions;
        ForEach(Array(root, "dampening", "the graph"), [&](yajl_val constant, size_t) {
            // Written as a negated comparison, so a value that is not a number in the
            // floating-point sense fails too.
            if (!YAJL_IS_NUMBER(constant) || !(YAJL_GET_DOUBLE(constant) >= 0.0))
                Fail("the graph: a dampening constant is a number of 0 or more");
            graph.mDampeningConstants.AddElement(static_cast<float>(YAJL_GET_DOUBLE(constant)));
        });
        if (graph.mDampeningConstants.GetSize() > graph.mNumDimensions)
            Fail("the graph: more dampening constants than parameters");
        // The file may give fewer constants than parameters, or none at all, so this runs before
        // the graph is used further.
        graph.PadDampeningConstants();
        graph.mDampen = Boolean(root, "dampen", false, "the graph");
        graph.mfTimeScale = static_cast<float>(Number(root, "timeScale", 1.0, "the graph"));
        graph.mComment = String(Text(root, "comment", "the graph", false).c_str());
        ForEach(Array(root, "entries", "the graph"), [&](yajl_val entry, size_t i) { ReadBlendEntry(entry, i, graph); });
        if (graph.mEntries.GetSize() == 0)
            Fail("the graph: \"entries\" names no entry");
        // Tested before the geometry is built, because the cells store their point indices in 16
        // bits.
        if (!graph.HasUsableCounts())
            Fail("the graph: more entries or points than a graph may hold");
        // The number of parameters alone decides the geometry. Members that belong to another
        // number of parameters are refused, not ignored, so a file cannot carry cells that have no
        // effect.
        if (dimensions == 1) {
            if (Member(root, "triangles") != nullptr || Member(root, "tetrahedra") != nullptr || Member(root, "rays") != nullptr)
                Fail("the graph: a graph over one parameter has no cells or rays: its line is made from the entries");
            graph.SetGeometry(1, BuildLine(graph));
        } else if (dimensions == 2) {
            graph.SetGeometry(2, BuildTriangleSet(root, graph));
        } else {
            graph.SetGeometry(3, BuildTetrahedralMesh(root, graph));
        }
    });
}

bool BuildBlendGraphManagerFromJson(const std::string& text, BlendGraphManager& manager, std::string* pError) {
    return ReadJson(text, pError, [&](yajl_val root) {
        CheckMembers(root, "the manager", {"transitionTime", "graphs"});
        // The manager's own value is the fallback, so leaving the member out keeps it.
        const double transition = Number(root, "transitionTime", manager.mfTransitionTime, "the manager");
        if (transition < 0.0)
            Fail("the manager: \"transitionTime\" must be 0 or more");
        manager.mfTransitionTime = static_cast<float>(transition);
        // Ties each key of "graphs" to the handle it fills, and serves both the check for unknown
        // keys and the loop below. Keys are compared letter for letter; note that the last one
        // writes "ChoredMovement" as one word.
        const struct {
            const char* mpKey;
            Handle<BlendGraph>* mpGraph;
        } slots[] = {
            {"Freewalk Start", &manager.mhFreewalkStartGraph},
            {"Freewalk Loop", &manager.mhFreewalkLoopGraph},
            {"Freewalk Stop", &manager.mhFreewalkStopGraph},
            {"Chored Movement Start", &manager.mhChoredMovementStartGraph},
            {"Chored Movement Loop", &manager.mhChoredMovementLoopGraph},
            {"ChoredMovement Stop", &manager.mhChoredMovementStopGraph},
        };
        yajl_val graphs = Member(root, "graphs");
        if (graphs == nullptr)
            Fail("the manager: \"graphs\" is missing");
        CheckMembers(graphs, "the manager's graphs", {slots[0].mpKey, slots[1].mpKey, slots[2].mpKey, slots[3].mpKey,
                                                      slots[4].mpKey, slots[5].mpKey});
        for (const auto& slot : slots) {
            const std::string name = Text(graphs, slot.mpKey, "the manager's graphs", false);
            // A slot may be left out, and its handle then stays as it was.
            if (name.empty())
                continue;
            // Five characters are the least that leaves a name before the extension: "a.bgh"
            // passes and ".bgh" alone does not. The size test also keeps the subtraction from
            // running below 0 for short names.
            if (name.size() < 5 || name.compare(name.size() - 4, 4, ".bgh") != 0)
                Fail(std::string("the manager's graphs: \"") + slot.mpKey + "\" names no .bgh graph");
            // Bound by name and type; whether the graph exists is not tested here.
            slot.mpGraph->SetObject(ResourceAddress(Symbol(name.c_str())), GetTypeDescription<BlendGraph>());
        }
    });
}
