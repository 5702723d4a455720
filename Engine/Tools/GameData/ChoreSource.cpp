#include "GameData/ChoreSource.h"

#include <yajl/yajl_tree.h>

#include <cmath>
#include <initializer_list>

#include "animation/Animation.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreAgent.h"
#include "animation/chores/ChoreResource.h"
#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/KeyframedValue.h"

namespace {

struct ChoreSourceError {
    std::string mMessage;
};

[[noreturn]] void Fail(const std::string& message) {
    throw ChoreSourceError{message};
}

const char* KeyAt(yajl_val object, size_t i) {
    return object->u.object.keys[i];
}

// Refuses members of `object` not named in `allowed`.
void CheckMembers(yajl_val object, const std::string& where, std::initializer_list<const char*> allowed) {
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

yajl_val Member(yajl_val object, const char* name) {
    for (size_t i = 0; i < object->u.object.len; ++i)
        if (std::string(name) == KeyAt(object, i))
            return object->u.object.values[i];
    return nullptr;
}

double Number(yajl_val object, const char* name, double fallback, const std::string& where) {
    yajl_val value = Member(object, name);
    if (value == nullptr)
        return fallback;
    if (!YAJL_IS_NUMBER(value) || !std::isfinite(YAJL_GET_DOUBLE(value)))
        Fail(where + ": \"" + name + "\" must be a number");
    return YAJL_GET_DOUBLE(value);
}

int Integer(yajl_val object, const char* name, int fallback, const std::string& where) {
    yajl_val value = Member(object, name);
    if (value == nullptr)
        return fallback;
    if (!YAJL_IS_INTEGER(value) || YAJL_GET_INTEGER(value) < INT32_MIN || YAJL_GET_INTEGER(value) > INT32_MAX)
        Fail(where + ": \"" + name + "\" must be a whole number");
    return static_cast<int>(YAJL_GET_INTEGER(value));
}

bool Boolean(yajl_val object, const char* name, bool fallback, const std::string& where) {
    yajl_val value = Member(object, name);
    if (value == nullptr)
        return fallback;
    if (!YAJL_IS_TRUE(value) && !YAJL_IS_FALSE(value))
        Fail(where + ": \"" + name + "\" must be true or false");
    return YAJL_IS_TRUE(value);
}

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

yajl_val Array(yajl_val object, const char* name, const std::string& where) {
    yajl_val value = Member(object, name);
    if (value != nullptr && !YAJL_IS_ARRAY(value))
        Fail(where + ": \"" + name + "\" must be an array");
    return value;
}

template <class Each>
void ForEach(yajl_val array, Each each) {
    if (array == nullptr)
        return;
    for (size_t i = 0; i < array->u.array.len; ++i)
        each(array->u.array.values[i], i);
}

int TangentMode(const std::string& text, const std::string& where) {
    static const char* const kModes[] = {"unknown", "stepped", "knot", "smooth", "flat"};
    for (int mode = 0; mode < 5; ++mode)
        if (text == kModes[mode])
            return mode;
    Fail(where + ": tangent mode \"" + text + "\" is not stepped, knot, smooth or flat");
}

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

void ReadCurves(yajl_val resource, ChoreResource& target, const std::string& where) {
    ForEach(Array(resource, "curves", where), [&](yajl_val curve, size_t i) {
        const std::string at = where + " curve " + std::to_string(i);
        CheckMembers(curve, at, {"name", "kind", "keys"});
        const Symbol name(Text(curve, "name", at, true).c_str());
        const int kind = Integer(curve, "kind", 0, at);
        AnimationValueInterfaceBase* found = target.FindControlValue(name, 0);
        if (found != nullptr && found->GetDescription() != GetTypeDescription<KeyframedValue<float>>())
            Fail(at + ": \"" + name.AsCString() + "\" is not a curve of numbers");
        auto* value = found != nullptr ? static_cast<KeyframedValue<float>*>(found) : target.AddControlValue(name, kind);
        if (kind != 0)
            value->SetType(kind);
        ForEach(Array(curve, "keys", at), [&](yajl_val key, size_t k) {
            const std::string keyAt = at + " key " + std::to_string(k);
            if (!YAJL_IS_ARRAY(key) || key->u.array.len < 2 || key->u.array.len > 3 ||
                !YAJL_IS_NUMBER(key->u.array.values[0]) || !YAJL_IS_NUMBER(key->u.array.values[1]) ||
                !std::isfinite(YAJL_GET_DOUBLE(key->u.array.values[0])) || !std::isfinite(YAJL_GET_DOUBLE(key->u.array.values[1])))
                Fail(keyAt + ": [time, value] or [time, value, mode] of finite numbers expected");
            int mode = 0;
            if (key->u.array.len == 3) {
                if (!YAJL_IS_STRING(key->u.array.values[2]))
                    Fail(keyAt + ": the mode must be a string");
                mode = TangentMode(YAJL_GET_STRING(key->u.array.values[2]), keyAt);
            }
            value->AddSample(static_cast<float>(YAJL_GET_DOUBLE(key->u.array.values[0])),
                             static_cast<float>(YAJL_GET_DOUBLE(key->u.array.values[1])), mode);
        });
    });
}

void ReadResource(yajl_val resource, size_t index, Chore& chore) {
    const std::string where = "resource " + std::to_string(index);
    CheckMembers(resource, where, {"name", "type", "length", "priority", "enabled", "blocks", "curves"});
    const std::string name = Text(resource, "name", where, true);
    DCArray<int> existing;
    if (chore.FindResourcesByName(Symbol(name.c_str()), existing))
        Fail(where + ": a resource named \"" + name + "\" is there already");
    const std::string extension = Text(resource, "type", where, false);
    MetaClassDescription* type = nullptr;
    if (!extension.empty()) {
        type = MetaClassDescription::FindByExtension(extension.c_str());
        if (type == nullptr)
            Fail(where + ": no resource type has the extension \"" + extension + "\"");
    }
    const int added = chore.AddResource(Symbol(name.c_str()), type, type == nullptr ? eAddResource_AgentResource : 0);
    ChoreResource& target = *chore.GetResource(added);
    target.mResLength = static_cast<float>(Number(resource, "length", target.mResLength, where));
    target.mPriority = Integer(resource, "priority", target.mPriority, where);
    target.mbEnabled = Boolean(resource, "enabled", true, where);
    ReadBlocks(resource, target, where);
    ReadCurves(resource, target, where);
}

void ReadTransformCurve(yajl_val curve, size_t index, Animation& animation) {
    const std::string at = "transform " + std::to_string(index);
    CheckMembers(curve, at, {"name", "keys"});
    auto* value = new KeyframedValue<Transform>();
    animation.mValues.AddElement(Ptr<AnimationValueInterfaceBase>(value));
    value->mName = Symbol(Text(curve, "name", at, true).c_str());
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
        target.AddResourceIndex(found[0]);
    });
    if (Boolean(agent, "blocking", false, where))
        target.GetBlockingResource(true);
}

}  // namespace

bool BuildChoreFromJson(const std::string& text, const std::string& name, Chore& chore, std::string* pError) {
    char parseError[256] = {};
    yajl_val root = yajl_tree_parse(text.c_str(), parseError, sizeof(parseError));
    if (root == nullptr) {
        *pError = std::string("not JSON: ") + parseError;
        return false;
    }
    bool built = true;
    try {
        CheckMembers(root, "the chore", {"length", "flags", "resources", "agents"});
        chore.mName = String(name.c_str());
        chore.mFlags.mFlags = Integer(root, "flags", eChoreBackgroundLoop, "the chore");
        ForEach(Array(root, "resources", "the chore"), [&](yajl_val resource, size_t i) { ReadResource(resource, i, chore); });
        ForEach(Array(root, "agents", "the chore"), [&](yajl_val agent, size_t i) { ReadAgent(agent, i, chore); });
        const double length = Number(root, "length", -1.0, "the chore");
        if (length <= 0.0 && Member(root, "length") != nullptr)
            Fail("the chore: \"length\" must be above 0");
        chore.SetLength(static_cast<float>(length));
    } catch (const ChoreSourceError& error) {
        *pError = error.mMessage;
        built = false;
    }
    yajl_tree_free(root);
    return built;
}

bool BuildAnimationFromJson(const std::string& text, const std::string& name, Animation& animation,
                            std::string* pError) {
    char parseError[256] = {};
    yajl_val root = yajl_tree_parse(text.c_str(), parseError, sizeof(parseError));
    if (root == nullptr) {
        *pError = std::string("not JSON: ") + parseError;
        return false;
    }
    bool built = true;
    try {
        CheckMembers(root, "the animation", {"length", "transforms"});
        animation.mName = Symbol(name.c_str());
        const double length = Number(root, "length", 0.0, "the animation");
        if (length <= 0.0)
            Fail("the animation: \"length\" must be above 0");
        animation.mLength = static_cast<float>(length);
        ForEach(Array(root, "transforms", "the animation"),
                [&](yajl_val curve, size_t i) { ReadTransformCurve(curve, i, animation); });
    } catch (const ChoreSourceError& error) {
        *pError = error.mMessage;
        built = false;
    }
    yajl_tree_free(root);
    return built;
}
