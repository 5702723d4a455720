/*
 * Builds a StyleGuide from JSON text in a single descent through a yajl tree: the entry point
 * parses the text, then the guide, class, group and palette readers each handle their own level
 * and call the next. Every reader checks an object's member names before it looks any of them up.
 * Names are resolved to unique IDs only after the things they name have been read, so groups come
 * before the default group and palettes, and classes before the default class. A fault at any
 * depth is thrown as a StyleSourceError and turned into a message at the entry point. The guide is
 * filled in place, so a failed build leaves in it whatever was read up to the fault.
 */
#include "GameData/StyleSource.h"

#include <yajl/yajl_tree.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "GameData/JsonTreeParse.h"
#include "acting/style/StyleGuide.h"

namespace {

// Carries the message from the reader that found the fault to the catch in
// BuildStyleGuideFromJson. It does not derive from std::exception, so a handler for that type
// would not catch it.
struct StyleSourceError {
    std::string mMessage;
};

// Never returns, which is why callers go on to use a pointer or value right after the check that
// calls this.
[[noreturn]] void StyleFail(const std::string& message) { throw StyleSourceError{message}; }

// Has to run first on each object: StyleMember reads the object part of the yajl union without
// testing the type, and this is where that type is established. Names are compared whole and with
// case, so "Weight" is refused where "weight" is allowed.
void StyleCheckMembers(yajl_val object, const std::string& where, std::initializer_list<const char*> allowed) {
    if (!YAJL_IS_OBJECT(object))
        StyleFail(where + ": an object expected");
    for (size_t i = 0; i < object->u.object.len; ++i) {
        bool known = false;
        for (const char* name : allowed)
            known = known || std::string(name) == object->u.object.keys[i];
        if (!known)
            StyleFail(where + ": unknown member \"" + object->u.object.keys[i] + "\"");
    }
}

// Gives nullptr only for an absent key. A JSON null is a node of its own, so it counts as present
// and fails the caller's type check instead of selecting the default. If a key is repeated, the
// first one is used. The node still belongs to the tree and is valid until the tree is freed.
yajl_val StyleMember(yajl_val object, const char* name) {
    for (size_t i = 0; i < object->u.object.len; ++i)
        if (std::string(name) == object->u.object.keys[i])
            return object->u.object.values[i];
    return nullptr;
}

// An empty result means that the member is absent and nothing else, because a present but empty
// string is refused. Callers rely on this when they test empty() on optional names.
std::string StyleText(yajl_val object, const char* name, const std::string& where, bool required) {
    yajl_val value = StyleMember(object, name);
    if (value == nullptr) {
        if (required)
            StyleFail(where + ": \"" + name + "\" is missing");
        return std::string();
    }
    // The type test must come first: YAJL_GET_STRING yields a null pointer for other types, which
    // the second test would dereference.
    if (!YAJL_IS_STRING(value) || *YAJL_GET_STRING(value) == '\0')
        StyleFail(where + ": \"" + name + "\" must be a non-empty string");
    return YAJL_GET_STRING(value);
}

double StyleNumber(yajl_val object, const char* name, double fallback, const std::string& where) {
    yajl_val value = StyleMember(object, name);
    if (value == nullptr)
        return fallback;
    // yajl fills the double for whole numbers too, so 2 and 2.0 read alike. A literal too large
    // for a double, such as 1e999, becomes infinity and is refused here.
    if (!YAJL_IS_NUMBER(value) || !std::isfinite(YAJL_GET_DOUBLE(value)))
        StyleFail(where + ": \"" + name + "\" must be a number");
    return YAJL_GET_DOUBLE(value);
}

bool StyleBoolean(yajl_val object, const char* name, bool fallback, const std::string& where) {
    yajl_val value = StyleMember(object, name);
    if (value == nullptr)
        return fallback;
    // Only the JSON literals pass; 1 or "true" in quotes is a fault, not a truthy value.
    if (!YAJL_IS_TRUE(value) && !YAJL_IS_FALSE(value))
        StyleFail(where + ": \"" + name + "\" must be true or false");
    return YAJL_IS_TRUE(value);
}

// The texts of an array member (none when absent).
std::vector<std::string> StyleTexts(yajl_val object, const char* name, const std::string& where) {
    std::vector<std::string> texts;
    yajl_val value = StyleMember(object, name);
    if (value == nullptr)
        return texts;
    if (!YAJL_IS_ARRAY(value))
        StyleFail(where + ": \"" + name + "\" must be an array");
    for (size_t i = 0; i < value->u.array.len; ++i) {
        yajl_val item = value->u.array.values[i];
        if (!YAJL_IS_STRING(item) || *YAJL_GET_STRING(item) == '\0')
            StyleFail(where + ": \"" + name + "\" must hold non-empty strings");
        texts.push_back(YAJL_GET_STRING(item));
    }
    return texts;
}

// With `required` set, an empty array is refused as well as an absent one, so callers may use the
// result and its first element unchecked. Without it the result may be nullptr or an array of no
// elements.
yajl_val StyleArray(yajl_val object, const char* name, const std::string& where, bool required) {
    yajl_val value = StyleMember(object, name);
    if (value == nullptr && required)
        StyleFail(where + ": \"" + name + "\" is missing");
    // The tail of the message is pieced together to read either "must be a non-empty array" or
    // "must be an array".
    if (value != nullptr && (!YAJL_IS_ARRAY(value) || (required && value->u.array.len == 0)))
        StyleFail(where + ": \"" + name + "\" must be a" + (required ? " non-empty" : "n") + " array");
    return value;
}

// An animation or chore named by its file name.
void StyleClip(yajl_val object, const char* name, const std::string& where, AnimOrChore& clip) {
    // An absent member leaves the clip as the group was created with it.
    const std::string file = StyleText(object, name, where, false);
    if (file.empty())
        return;
    // The size must exceed the extension's, so a bare ".chore" (6 characters) fails while
    // "a.chore" (7) passes. The comparison respects case.
    const bool chore = file.size() > 6 && file.compare(file.size() - 6, 6, ".chore") == 0;
    const bool animation = file.size() > 4 && file.compare(file.size() - 4, 4, ".anm") == 0;
    if (!chore && !animation)
        StyleFail(where + ": \"" + name + "\" must name a \".anm\" or \".chore\"");
    clip.SetFromText(String(file.c_str()));
}

void StyleReadGroup(yajl_val source, const std::string& where, ActingPaletteGroup& group) {
    StyleCheckMembers(source, where,
                      {"name", "weight", "idle", "talkingIdle", "mumbleMouth", "transitionTime", "easeInOut"});
    group.mName = StyleText(source, "name", where, true).c_str();
    // An absent weight counts as 1; an explicit 0 is accepted, since only values below zero are
    // refused.
    group.mWeight = static_cast<float>(StyleNumber(source, "weight", 1.0, where));
    if (group.mWeight < 0.0f)
        StyleFail(where + ": \"weight\" must not be negative");
    StyleClip(source, "idle", where, group.mIdle);
    StyleClip(source, "talkingIdle", where, group.mTalkingIdle);
    StyleClip(source, "mumbleMouth", where, group.mMumbleMouth);
    // -1 is stored when no time is given, and stands for the default time.
    group.mIdleTransitionTimeOverride = static_cast<float>(StyleNumber(source, "transitionTime", -1.0, where));
    // False and absent act alike: the transition kind the group already has is kept.
    if (StyleBoolean(source, "easeInOut", false, where))
        group.mIdleTransitionKind.mVal = ActingPaletteGroup::eTransitionEaseInOut;
}

// Needs the class's groups to be complete, since the palette's group is looked up by name here.
// The palette is added to the class before its members are checked.
void StyleReadPalette(yajl_val source, const std::string& where, ActingPaletteClass& paletteClass) {
    StyleCheckMembers(source, where, {"name", "group", "resources"});
    ActingPalette* palette = paletteClass.AddPalette();
    palette->mName = StyleText(source, "name", where, true).c_str();
    const std::string groupName = StyleText(source, "group", where, false);
    if (!groupName.empty()) {
        const ActingPaletteGroup* group = paletteClass.FindPaletteGroupByName(String(groupName.c_str()));
        if (group == nullptr)
            StyleFail(where + ": no group \"" + groupName + "\"");
        // The link is kept as the group's ID, not as a pointer. Without a "group" member the
        // palette keeps the membership it was created with.
        palette->mGroupMembershipUID = group->miUniqueID;
    }
    for (const std::string& file : StyleTexts(source, "resources", where)) {
        ActingResource* resource = palette->AddResource(Symbol(), nullptr);
        resource->mResource.SetFromText(String(file.c_str()));
        // The extension is not tested beforehand as in StyleClip; a name that is still the empty
        // Symbol after SetFromText is taken to mean that the text was not accepted.
        if (resource->mResource.GetObjectName() == Symbol())
            StyleFail(where + ": \"" + file + "\" is no \".anm\" or \".chore\"");
    }
}

void StyleReadClass(yajl_val source, const std::string& where, StyleGuide& guide) {
    StyleCheckMembers(source, where, {"name", "alternateNames", "instantChange", "defaultGroup", "groups", "palettes"});
    const String name(StyleText(source, "name", where, true).c_str());
    // Looked up before the new class is added and named, so that the class cannot be found as its
    // own duplicate.
    if (guide.FindPaletteClassByName(name) != nullptr)
        StyleFail(where + ": a class named \"" + name.c_str() + "\" is there already");
    ActingPaletteClass* paletteClass = guide.AddPaletteClass(false);
    paletteClass->mName = name;
    for (const std::string& alternate : StyleTexts(source, "alternateNames", where))
        paletteClass->mAlternateNames.AddElement(String(alternate.c_str()));
    paletteClass->mInstantChange = StyleBoolean(source, "instantChange", false, where);

    yajl_val groups = StyleArray(source, "groups", where, true);
    for (size_t i = 0; i < groups->u.array.len; ++i) {
        const std::string at = where + " group " + std::to_string(i + 1);
        // The first entry overwrites the default group the class already has, so one entry does
        // not leave an extra group beside it. Later entries are added under the placeholder name
        // "group" until StyleReadGroup gives them their own.
        ActingPaletteGroup* group =
            i == 0 ? paletteClass->GetDefaultPaletteGroup() : paletteClass->AddPaletteGroup(String("group"));
        StyleReadGroup(groups->u.array.values[i], at, *group);
        // Runs after the group has its final name, and skips the group itself by address. Case is
        // ignored: with "Breathe", "Talk" and "breathe", the third entry fails as "class 1 group
        // 3".
        for (const Ptr<ActingPaletteGroup>& other : paletteClass->mPaletteGroupPtrs)
            if (other.Get() != group && other->mName.EqualsIgnoreCase(group->mName))
                StyleFail(at + ": a group named \"" + group->mName.c_str() + "\" is there already");
    }
    // Can be resolved only once the loop has named all groups. When absent, the default stays with
    // the group that took the first entry.
    const std::string defaultGroup = StyleText(source, "defaultGroup", where, false);
    if (!defaultGroup.empty()) {
        const ActingPaletteGroup* group = paletteClass->FindPaletteGroupByName(String(defaultGroup.c_str()));
        if (group == nullptr)
            StyleFail(where + ": no group \"" + defaultGroup + "\" to be the default");
        paletteClass->SetDefaultPaletteGroup(group->miUniqueID);
    }
    if (yajl_val palettes = StyleArray(source, "palettes", where, false))
        for (size_t i = 0; i < palettes->u.array.len; ++i)
            StyleReadPalette(palettes->u.array.values[i], where + " palette " + std::to_string(i + 1), *paletteClass);
}

void StyleReadGuide(yajl_val root, StyleGuide& guide) {
    StyleCheckMembers(root, "style guide", {"defaultClass", "generatesLookAts", "classes"});
    guide.mbGeneratesLookAts = StyleBoolean(root, "generatesLookAts", true, "style guide");
    yajl_val classes = StyleArray(root, "classes", "style guide", true);
    for (size_t i = 0; i < classes->u.array.len; ++i)
        StyleReadClass(classes->u.array.values[i], "class " + std::to_string(i + 1), guide);
    const std::string defaultClass = StyleText(root, "defaultClass", "style guide", false);
    // Index 0 exists here, because an empty "classes" array was refused and each entry has added a
    // class.
    ActingPaletteClass* chosen = defaultClass.empty() ? guide.mPaletteClassPtrs[0].Get()
                                                      : guide.FindPaletteClassByName(String(defaultClass.c_str()));
    if (chosen == nullptr)
        StyleFail("style guide: no class \"" + defaultClass + "\" to be the default");
    guide.SetDefaultPaletteClass(chosen->miUniqueID);
}

}  // namespace

// `pError` must not be null; it is written only on failure.
bool BuildStyleGuideFromJson(const std::string& text, StyleGuide& guide, std::string* pError) {
    char parseError[256] = {};
    yajl_val root = JsonTreeParse(text, parseError, sizeof(parseError));
    if (root == nullptr) {
        *pError = std::string("not JSON: ") + parseError;
        return false;
    }
    bool built = true;
    try {
        StyleReadGuide(root, guide);
    } catch (const StyleSourceError& error) {
        *pError = error.mMessage;
        built = false;
    }
    // Reached on both paths, since the catch records the fault instead of returning. The tree must
    // outlive StyleReadGuide, whose nodes and strings point into it.
    yajl_tree_free(root);
    return built;
}
