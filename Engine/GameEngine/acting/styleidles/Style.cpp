/*
 * Plays an agent's idles in five layers, with a base idle besides, as the keys of the agent's
 * property set ask. Attaching hangs a Style on the agent's node and binds callbacks to the keys; a
 * changed key then passes through SetLayerIdle, which hands the idle either to the idle manager or
 * to the palette classes. A chore that animates a key comes in through the animation manager's
 * hooks and holds that key until its controller stops. The switches are shared by every Style, and
 * persistence has to be set before attaching, since it decides which layers listen from the start.
 */
#include "acting/styleidles/Style.h"

#include "acting/classes/ActingPaletteClass.h"
#include "acting/props/ActingPreferences.h"
#include "acting/status/PaletteClassStatus.h"
#include "acting/styleidles/StyleIdleTransitions.h"
#include "acting/style/StyleGuide.h"
#include "animation/Animation.h"
#include "animation/chores/AnimationManager.h"
#include "animation/chores/Chore.h"
#include "animation/chores/ChoreInst.h"
#include "animation/procedural/AnimOrChore.h"
#include "engine/GameEngine.h"
#include "engine/steps/EngineStepTable.h"
#include "app/prefs/ModulePropertySets.h"
#include "app/prefs/PrefsSave.h"
#include "core/callbacks/FunctionBase.h"
#include "core/console/ConsoleBase.h"
#include "meta/reflection/values/IntrinsicTypes.h"
#include "resource/handles/HandleObjectInfo.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/propertyset/PropertySet.h"

namespace {

constexpr const char* kIdleKeys[Style::kLayers] = {"Style Idle", "Style Idle2", "Style Idle3", "Style Idle4",
                                                   "Style Idle5"};
constexpr const char* kGuideKeys[Style::kLayers] = {"Style Guide", "Style Guide2", "Style Guide3", "Style Guide4",
                                                    "Style Guide5"};
constexpr const char* kUserIdleKeys[Style::kLayers] = {"User Idle 1", "User Idle 2", "User Idle 3", "User Idle 4",
                                                       "User Idle 5"};
constexpr const char* kIdlePropsKeys[Style::kLayers] = {"Style Idle Props 1", "Style Idle Props 2",
                                                        "Style Idle Props 3", "Style Idle Props 4",
                                                        "Style Idle Props 5"};
const Symbol kStyleIdlesOn("Style Idles On");
constexpr int32_t kBaseIdlePriority = -999;
constexpr uint32_t kStyleApplyMask = 0xFFFFFFFDu;  // all but mover values

// Indexed from 0, while layers are numbered from 1: element 0 belongs to layer 1. A persistent
// layer listens to its keys for as long as the Style is attached; any other layer listens only
// while a controller drives the key.
bool gPersistentLayers[Style::kLayers] = {};
// While set, SetStyleIdlesOn changes nothing, so neither chores nor palette classes can flip the
// "Style Idles On" key through it.
bool gManualControl = false;
bool gUseNewStyleIdles = false;

// One key callback of a Style: which key of which layer, delivered only for values of the
// key's type.
class StyleKeyCallback : public FunctionBase {
public:
    enum Kind { eIdle, eGuide, eUserIdle, eIdlesOn };
    StyleKeyCallback(Style* style, Kind kind, int layer) : mpStyle(style), mKind(kind), mLayer(layer) {}

    // Equality goes by style, kind and layer rather than by address. That lets the stop functions
    // remove a registered callback by passing a temporary one built with the same three values.
    bool Equals(const FunctionBase& other) const override {
        const auto* same = dynamic_cast<const StyleKeyCallback*>(&other);
        return same != nullptr && same->mpStyle == mpStyle && same->mKind == mKind && same->mLayer == mLayer;
    }
    void* GetBoundObject() const override { return mpStyle; }
    MetaClassDescription* GetArgumentMetaClassDescription() const override {
        return mKind == eIdlesOn ? GetTypeDescription<bool>() : GetTypeDescription<String>();
    }
    void Call(void* argument, MetaClassDescription* type) override {
        // The type check is what makes the casts below valid: a key that holds a value of another
        // type is ignored.
        if (argument == nullptr || type != GetArgumentMetaClassDescription())
            return;
        switch (mKind) {
        case eIdle:
            mpStyle->OnStyleIdleChanged(mLayer, *static_cast<const String*>(argument));
            break;
        case eGuide:
            mpStyle->OnStyleGuideChanged(mLayer, *static_cast<const String*>(argument));
            break;
        case eUserIdle:
            // The new text is not passed on, because the refresh reads the keys again and a
            // layer's idle may name this key.
            mpStyle->OnUserIdleChanged();
            break;
        case eIdlesOn:
            mpStyle->OnStyleIdlesOnChanged(*static_cast<const bool*>(argument));
            break;
        }
    }
    static void* operator new(std::size_t size) noexcept {
        // Callbacks come from the shared pool of fixed-size blocks, and the matching delete
        // returns them there. The assertion after the class keeps a new field from outgrowing a
        // block.
        return FunctionBase::AllocBlock(&FunctionBase::MethodPool(), size, "MethodOptimizedImpl");
    }
    static void operator delete(void* block) noexcept { FunctionBase::FreeBlock(&FunctionBase::MethodPool(), block); }

private:
    Style* mpStyle;
    Kind mKind;
    int mLayer;
};
static_assert(sizeof(StyleKeyCallback) <= FunctionBase::kMethodPoolElementSize);

// A missing preference set or key counts as false.
bool StylePreferenceBool(const char* key) {
    PropertySet* preferences = ActingPreferences::Get();
    const bool* value = preferences != nullptr ? preferences->GetKeyValue<bool>(Symbol(key), true) : nullptr;
    return value != nullptr && *value;
}

float StylePreferenceFloat(const char* key, float absent) {
    PropertySet* preferences = ActingPreferences::Get();
    const float* value = preferences != nullptr ? preferences->GetKeyValue<float>(Symbol(key), true) : nullptr;
    return value != nullptr ? *value : absent;
}

bool StyleIsResourceName(const String& name) {
    const String extension = name.GetExtension();
    return extension.EqualsNoCase("anm") || extension.EqualsNoCase("chore");
}

// The part after the last '!', '\' or '/'.
String StyleFileName(const String& name) {
    size_t cut = String::npos;
    for (char separator : {'!', '\\', '/'}) {
        const size_t at = name.rfind(separator);
        // Keeps the rightmost of the three separators: in "guides/sam!happy.chore" the '/' is
        // found at 6 and the '!' at 10, so the result is "happy.chore".
        if (at != String::npos && (cut == String::npos || at > cut))
            cut = at;
    }
    return cut == String::npos ? name : String(name, cut + 1);
}

String StyleTrim(const String& text) {
    size_t first = 0, last = text.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Text made only of blanks moves `first` up to `last`; the second loop then stops at once and
    // the result is empty.
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return String(text, first, last - first);
}

}  // namespace

// ---- Switches -----------------------------------------------------------------------------

void Style::SetPersistentBehavior(bool on, int position) {
    // A negative position sets all layers. Others count from 0, so position 2 is the layer that
    // IsPersistent knows as 3, and positions from kLayers up are ignored.
    if (position < 0) {
        for (bool& layer : gPersistentLayers)
            layer = on;
    } else if (position < kLayers) {
        gPersistentLayers[position] = on;
    }
}

bool Style::IsPersistent(int layer) { return layer >= 1 && layer <= kLayers && gPersistentLayers[layer - 1]; }

// Turning manual control on makes all layers persistent; turning it off again leaves them so.
void Style::SetManualControl(bool on) {
    gManualControl = on;
    if (on)
        SetPersistentBehavior(true, -1);
}

void Style::SetStyleIdlesOn(PropertySet& props, bool on) {
    if (!gManualControl)
        props.SetKeyValue(kStyleIdlesOn, on, true);
}

bool Style::UseNewStyleIdles() { return gUseNewStyleIdles; }
void Style::CacheUseNewStyleIdles() { gUseNewStyleIdles = StylePreferenceBool("Use New Style Idles"); }

void Style::ResetSwitches() {
    SetPersistentBehavior(false, -1);
    gManualControl = false;
    gUseNewStyleIdles = false;
}

// Drops path and extension before adding the suffix: "guides/sam.style" becomes "sam-IDLES.prop".
// A name without a dot is used whole.
void Style::MakeIdleSetName(const String& guideName, String& out) {
    out = StyleFileName(guideName);
    const size_t dot = out.rfind('.');
    if (dot != String::npos)
        out = String(out, 0, dot);
    out.append("-IDLES.prop");
}

// ---- Attaching ----------------------------------------------------------------------------

Style::Style(const Style& other)
    : mpAgent(other.mpAgent), mpBaseIdleController(other.mpBaseIdleController), mManager(other.mManager) {
    // mbAttached is not taken over. It gates the clean-up in the destructor, which belongs to the
    // Style that was attached and whose callbacks sit on the keys.
    for (int layer = 0; layer < kLayers; ++layer) {
        mGuideNames[layer] = other.mGuideNames[layer];
        mpIdleKeyControllers[layer] = other.mpIdleKeyControllers[layer];
        mpGuideKeyControllers[layer] = other.mpGuideKeyControllers[layer];
    }
    mManager.SetAgent(mpAgent.Get());
}

MetaClassDescription* MetaTypeDescriptor<Style>::Get() {
    return MetaBuildDescription<Style>(
        [](MetaClassDescription* desc) { desc->mpLifecycle = &MetaStandardLifecycle<Style>::kTable; });
}

void Style::AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleSet) {
    PropertySet* props = agent != nullptr ? agent->GetAgentProperties() : nullptr;
    // Only agents whose properties derive from the module's set get a Style.
    if (props == nullptr || !props->HasParent(moduleSet, true))
        return;
    auto* style = new Style();
    style->mpAgent = Ptr<Agent>(agent);
    style->mManager.SetAgent(agent);
    style->mbAttached = true;
    style->RegisterCallbacks(*props);
    if (agent->GetNode()->AddObjData(style, Symbol()) == nullptr) {
        // The callbacks hold a plain pointer to the Style, so they have to leave the property set
        // before the Style is deleted.
        props->RemoveCallbackFromKeys(style, Symbol());
        delete style;
        return;
    }
    // Fired only once the Style hangs on the node, where Find can reach it. The values already in
    // the keys then take effect as if they had just been set.
    props->FireAllKeyCallbacks(style);
}

Style* Style::Find(const Agent* agent) {
    return agent != nullptr && agent->GetNode() != nullptr ? agent->GetNode()->GetObjData<Style>(Symbol()) : nullptr;
}

void Style::RegisterCallbacks(PropertySet& props) {
    props.AddKeyCallback(kStyleIdlesOn, new StyleKeyCallback(this, StyleKeyCallback::eIdlesOn, 0));
    for (int layer = 1; layer <= kLayers; ++layer) {
        // Keys of other layers get their callback in OnStyleKeyAnimated, when a controller starts
        // to drive them.
        if (!IsPersistent(layer))
            continue;
        props.AddKeyCallback(Symbol(kIdleKeys[layer - 1]), new StyleKeyCallback(this, StyleKeyCallback::eIdle, layer));
        props.AddKeyCallback(Symbol(kGuideKeys[layer - 1]),
                             new StyleKeyCallback(this, StyleKeyCallback::eGuide, layer));
        props.AddKeyCallback(Symbol(kUserIdleKeys[layer - 1]),
                             new StyleKeyCallback(this, StyleKeyCallback::eUserIdle, layer));
    }
}

Style::~Style() {
    if (!mbAttached)
        return;
    for (int layer = 1; layer <= kLayers; ++layer) {
        // The local Ptr keeps the controller alive while OnAnimationStopped empties the slot. One
        // call frees every slot that the controller holds, so a later turn of the loop finds those
        // empty.
        if (const Ptr<PlaybackController> idle = mpIdleKeyControllers[layer - 1])
            OnAnimationStopped(idle.Get());
        if (const Ptr<PlaybackController> guide = mpGuideKeyControllers[layer - 1])
            OnAnimationStopped(guide.Get());
    }
    if (PropertySet* props = GetProps()) {
        // Comes after the slots are released, because releasing them still uses the property set
        // and may write keys that this Style listens to. After this no key points to the Style.
        props->RemoveCallbackFromKeys(this, Symbol());
        for (const char* key : kIdlePropsKeys)
            props->RemoveKey(Symbol(key));
    }
    mpBaseIdleController = nullptr;
}

// ---- Chore-driven keys --------------------------------------------------------------------

namespace {

// The layer (1 to 5) whose idle or guide key `key` is, or 0.
int StyleLayerOfKey(const Symbol& key, const char* const (&keys)[Style::kLayers]) {
    // Takes the key table as a reference to an array of exactly kLayers names, so a shorter table
    // does not compile.
    for (int layer = 1; layer <= Style::kLayers; ++layer)
        if (key == Symbol(keys[layer - 1]))
            return layer;
    return 0;
}

bool StyleHookKeyAnimated(Agent& agent, const Ptr<PlaybackController>& controller, const Symbol& key) {
    Style* style = Style::Find(&agent);
    // Without a Style the answer is true, the same as for a key that is no idle or guide key.
    return style == nullptr || style->OnStyleKeyAnimated(controller, key);
}

void StyleHookAnimationStopped(Agent& agent, PlaybackController* controller) {
    if (Style* style = Style::Find(&agent))
        style->OnAnimationStopped(controller);
}

}  // namespace

// Gives the key to the first controller that drives it and returns false only when the key is
// already held. Keys that are not a layer's idle or guide return true and change nothing. The
// claim lasts until OnAnimationStopped is called with the same controller.
bool Style::OnStyleKeyAnimated(const Ptr<PlaybackController>& controller, const Symbol& key) {
    PropertySet* props = GetProps();
    const int idleLayer = StyleLayerOfKey(key, kIdleKeys);
    const int guideLayer = idleLayer == 0 ? StyleLayerOfKey(key, kGuideKeys) : 0;
    if ((idleLayer == 0 && guideLayer == 0) || props == nullptr)
        return true;
    const int layer = idleLayer != 0 ? idleLayer : guideLayer;
    Ptr<PlaybackController>& slot = idleLayer != 0 ? mpIdleKeyControllers[layer - 1] : mpGuideKeyControllers[layer - 1];
    if (slot) {
        // Held, even by this controller applied again: the key keeps its first driver.
        ConsoleBase::Get().PrintfAt(2, nullptr, "%s\n", mpAgent->GetName().c_str());
        return false;
    }
    slot = controller;
    // An absent key is created empty, and before the callback is added below, so this write is not
    // taken for a new idle or guide.
    if (!props->HasKey(key, true))
        props->SetKeyValue(key, String(), true);
    // Only an idle key switches the idles on; a guide alone plays nothing. The switch has a
    // callback of its own, which refreshes the persistent layers and starts the base idle.
    if (idleLayer != 0)
        SetStyleIdlesOn(*props, true);
    // Persistent layers have had this callback since attaching, and a second one would handle each
    // value twice.
    if (!IsPersistent(layer))
        props->AddKeyCallback(key, new StyleKeyCallback(this, idleLayer != 0 ? StyleKeyCallback::eIdle
                                                                              : StyleKeyCallback::eGuide,
                                                        layer));
    return true;
}

// Ends what a controller started through a layer's idle key. The callback goes first, so the
// writes to the key below do not come back as new idles. The persistent case keeps both callback
// and value, since there the key is not the controller's alone.
void Style::StopIdleKeySlot(int layer, bool newStyle) {
    PropertySet* props = GetProps();
    const Symbol key(kIdleKeys[layer - 1]);
    const bool persistent = IsPersistent(layer);
    if (props != nullptr && !persistent) {
        const StyleKeyCallback probe(this, StyleKeyCallback::eIdle, layer);
        props->RemoveKeyCallback(key, &probe);
    }
    if (props != nullptr && newStyle) {
        // The idles may be off by the time the blank name is applied below; ShouldApplyIdle lets "
        // " through even then, so the layer can still end.
        SetStyleIdlesOn(*props, false);
        if (!persistent) {
            props->SetKeyValue(key, String(" "), true);
            // The key's callback is gone already: the layer's idle is ended here.
            const String guide = mGuideNames[layer - 1];
            SetLayerIdle(layer, guide, String(" "));
        }
    } else if (props != nullptr) {
        const ActingPaletteClass::PaletteClassStatus* latest = ActingPaletteClass::FindLatestStatus(layer, mpAgent.Get());
        // A latest status with a dialog instance means that a dialog has the layer. The switch,
        // the key and the running class are then all left as they are, and only the slot is freed.
        const bool dialogs = latest != nullptr && latest->mDialogInstanceID != -1;
        if (!dialogs) {
            SetStyleIdlesOn(*props, false);
            if (!persistent) {
                props->SetKeyValue(key, String(), true);
                if (latest != nullptr)
                    StopLayer(layer);
            }
        }
    }
    // Freed on every path, so the next controller can claim the key.
    mpIdleKeyControllers[layer - 1] = nullptr;
}

void Style::StopGuideKeySlot(int layer, bool) {
    PropertySet* props = GetProps();
    const Symbol key(kGuideKeys[layer - 1]);
    if (props != nullptr && !IsPersistent(layer)) {
        const StyleKeyCallback probe(this, StyleKeyCallback::eGuide, layer);
        // Removed before the key is emptied, so OnStyleGuideChanged does not see the empty text
        // and mGuideNames keeps the last guide. SetLayerIdle refuses an empty guide, so that name
        // is still needed to end the layer's idle.
        props->RemoveKeyCallback(key, &probe);
        props->SetKeyValue(key, String(), true);
    }
    mpGuideKeyControllers[layer - 1] = nullptr;
}

void Style::OnAnimationStopped(PlaybackController* controller) {
    if (controller == nullptr)
        return;
    // The slots may hold the last references, and the loops go on comparing with this controller
    // after a slot has let go.
    const Ptr<PlaybackController> held(controller);
    const bool newStyle = StylePreferenceBool("Use New Style Idles");
    if (!newStyle) {
        // The palette-class order: each layer's idle key, then its guide key.
        for (int layer = 1; layer <= kLayers; ++layer) {
            if (mpIdleKeyControllers[layer - 1].Get() == controller)
                StopIdleKeySlot(layer, false);
            if (mpGuideKeyControllers[layer - 1].Get() == controller)
                StopGuideKeySlot(layer, false);
        }
        return;
    }
    // Here every idle key goes before any guide key. A controller on guide 1 and idle 2 frees idle
    // 2 first, whereas the loop above frees guide 1 first.
    for (int layer = 1; layer <= kLayers; ++layer)
        if (mpIdleKeyControllers[layer - 1].Get() == controller)
            StopIdleKeySlot(layer, true);
    for (int layer = 1; layer <= kLayers; ++layer)
        if (mpGuideKeyControllers[layer - 1].Get() == controller)
            StopGuideKeySlot(layer, true);
}

// ---- Key callbacks --------------------------------------------------------------------------

void Style::OnStyleIdleChanged(int layer, const String& value) {
    // A copy, so the name passed on stays the same even if the layer's guide changes during the
    // call.
    const String guide = mGuideNames[layer - 1];
    SetLayerIdle(layer, guide, value);
}

void Style::OnStyleGuideChanged(int layer, const String& value) {
    // Setting the same guide again does not restart anything.
    if (value == mGuideNames[layer - 1])
        return;
    mGuideNames[layer - 1] = value;
    // A persistent layer takes the new guide at once, with the idle its key holds now. Any other
    // layer uses it with its next idle value.
    if (IsPersistent(layer))
        RefreshLayers();
}

void Style::OnUserIdleChanged() { RefreshLayers(); }

void Style::OnStyleIdlesOnChanged(bool on) {
    if (on) {
        // The persistent layers start from their current keys; the others wait for the controller
        // that drives them.
        RefreshLayers();
        StartBaseIdle();
        return;
    }
    // Layers that are not persistent are left to StopIdleKeySlot, which ends them together with
    // their controller.
    for (int layer = 1; layer <= kLayers; ++layer)
        if (IsPersistent(layer))
            StopLayer(layer);
    StopBaseIdle();
}

// ---- Layers -------------------------------------------------------------------------------

void Style::RefreshLayers() {
    PropertySet* props = GetProps();
    if (props == nullptr)
        return;
    for (int layer = 1; layer <= kLayers; ++layer) {
        if (!IsPersistent(layer))
            continue;
        // A missing key counts as empty text, which ResolveIdleName turns into the blank name, so
        // the layer is refreshed rather than skipped.
        const String* idle = props->GetKeyValue<String>(Symbol(kIdleKeys[layer - 1]), true);
        const String guide = mGuideNames[layer - 1];
        SetLayerIdle(layer, guide, idle != nullptr ? *idle : String());
    }
}

// A value may be the name of another String key of the agent: "User Idle 2" gives the text of that
// key, for example "happy". Only one step is followed, so "happy" is not looked up again. Empty
// text, from either place, becomes a single blank, the name that stands for no idle.
String Style::ResolveIdleName(const String& value) const {
    PropertySet* props = GetProps();
    const String* named = props != nullptr && !value.empty() ? props->GetKeyValue<String>(Symbol(value), true) : nullptr;
    const String& name = named != nullptr ? *named : value;
    return name.empty() ? String(" ") : name;
}

bool Style::ShouldApplyIdle(bool newStyle, const String& name) const {
    PropertySet* props = GetProps();
    const bool* on = props != nullptr ? props->GetKeyValue<bool>(kStyleIdlesOn, true) : nullptr;
    const bool idlesOn = on != nullptr && *on;
    // With the idles off, the new system still accepts " ", so that layers can be ended; the
    // palette system accepts nothing.
    return newStyle ? idlesOn || name == " " : idlesOn;
}

// The one gate to both idle systems. It returns false, with nothing started, for a layer outside 1
// to 5, for a layer without a guide and while the idles are off. The preference read here decides
// whether a blank may pass; the value cached at start-up decides which system plays.
bool Style::SetLayerIdle(int layer, const String& guide, const String& value) {
    if (guide.empty() || layer < 1 || layer > kLayers)
        return false;
    const String name = ResolveIdleName(value);
    if (!ShouldApplyIdle(StylePreferenceBool("Use New Style Idles"), name))
        return false;
    // Under the manager's transition of the guide text, if it has one: refused while it runs.
    if (gUseNewStyleIdles)
        return mManager.PlayStyleIdle(layer, name, -1.0f, mManager.GetTransition(Symbol(guide)));
    return StartPaletteLayer(layer, guide, name);
}

namespace {
// Until a source is installed the current dialog counts as -1, meaning none.
int32_t (*gStyleCurrentDialogID)() = nullptr;
}  // namespace

void Style::SetCurrentDialogIDSource(int32_t (*source)()) { gStyleCurrentDialogID = source; }

int32_t Style::CurrentDialogID() { return gStyleCurrentDialogID != nullptr ? gStyleCurrentDialogID() : -1; }

// Starts a layer in the palette system. The name is either an animation or chore, played as it is,
// or a class of the guide with an optional group in brackets. The dialog id is read once at the
// top and goes with whatever is started; StopIdleKeySlot later looks for it.
bool Style::StartPaletteLayer(int layer, const String& guide, const String& name) {
    const int32_t dialogID = CurrentDialogID();
    // The guide is not loaded in this case, so a file can play even if the guide's name leads
    // nowhere.
    if (StyleIsResourceName(name)) {
        AnimOrChore idle;
        idle.SetFromText(name);
        ActingPaletteClass::StartIdle(layer, mpAgent, idle, dialogID);
        return true;
    }
    String guideName = guide;
    // Lets the key hold the guide with or without its extension: "sam" and "sam.style" load the
    // same resource.
    guideName.SetExtension("style");
    Handle<StyleGuide> handle;
    handle.SetObjectByName(guideName.c_str());
    HandleLock<StyleGuide> lock(handle);  // kept loaded while the class is started
    StyleGuide* loaded = handle.GetObject();
    if (loaded == nullptr) {
        ConsolePrintf("%s\n", guideName.c_str());
        return false;
    }
    String className = name;
    String groupName;
    const size_t open = name.find('(');
    // The closing bracket is searched for after the opening one. A name that lacks either is used
    // whole as the class name.
    const size_t close = open != String::npos ? name.find(')', open) : String::npos;
    if (open != String::npos && close != String::npos) {
        // "happy (big)" gives the group "big" and, once the bracketed part is cut out and the rest
        // trimmed, the class "happy".
        groupName = String(name, open + 1, close - open - 1);
        className = String(name, 0, open);
        className.append(String(name, close + 1));
        className = StyleTrim(className);
    }
    // May be null. The call below is made all the same, so an unknown class name is not reported
    // as a failure.
    ActingPaletteClass* paletteClass = loaded->FindPaletteClassByName(className);
    int32_t groupID = -1;
    if (paletteClass != nullptr && !groupName.empty()) {
        // A group that the class does not have is printed, and the class starts with -1, as if no
        // group had been named.
        if (const ActingPaletteGroup* group = paletteClass->FindPaletteGroupByName(groupName))
            groupID = group->miUniqueID;
        else
            ConsolePrintf("%s\n", groupName.c_str());
    }
    ActingPaletteClass::StartPaletteClass(layer, mpAgent, handle, paletteClass, groupID, dialogID);
    return true;
}

// Ends a layer in the way of the system in use: the new one plays the blank idle under the layer's
// guide, and the palette system starts a null class without guide, group or dialog.
void Style::StopLayer(int layer) {
    if (StylePreferenceBool("Use New Style Idles")) {
        if (mpAgent) {
            const String guide = mGuideNames[layer - 1];
            SetLayerIdle(layer, guide, String(" "));
        }
        return;
    }
    ActingPaletteClass::StartPaletteClass(layer, mpAgent, Handle<StyleGuide>(), nullptr, -1, -1);
}

// ---- The base idle ------------------------------------------------------------------------

void Style::StartBaseIdle() {
    PropertySet* props = GetProps();
    // One base idle at a time: while a controller is held, further calls change nothing.
    if (mpBaseIdleController || props == nullptr)
        return;
    const AnimOrChore* base = props->GetKeyValue<AnimOrChore>(Symbol("Style Base Idle"), true);
    if (base == nullptr)
        return;
    // Fade-in and fade-out share this preference but not their fallback: without it the idle fades
    // in over 0.5 and out over 1.5.
    const float fadeIn = StylePreferenceFloat("Style Base Idle Transition Time", 0.5f);
    Ptr<PlaybackController> controller;
    // The animation comes first, and the chore is tried only if there is no animation to be had.
    // With neither, nothing is kept and a later call tries again.
    if (Animation* animation = base->mhAnim.GetObject()) {
        AnimationManager* manager = AnimationManager::GetOrCreate(mpAgent->GetNode());
        controller = Ptr<PlaybackController>(new PlaybackController());
        // An animation gets its length, priority and name by hand here; for a chore the controller
        // is passed to ChoreInst::Create along with the priority.
        controller->SetLength(animation->mLength);
        controller->SetPriority(kBaseIdlePriority);
        if (manager != nullptr) {
            manager->SetAgent(mpAgent);
            manager->ApplyAnimation(controller, animation, kStyleApplyMask, HandleBase());
        }
        controller->SetName(base->mhAnim.GetObjectName());
    } else if (Chore* chore = base->mhChore.GetObject()) {
        Map<String, String> roles;
        // The map tells letter case apart, so each spelling of the default role needs its own
        // entry to reach this agent.
        for (const char* role : {"default", "Default", "DEFAULT"})
            roles[String(role)] = mpAgent->GetName();
        controller = Ptr<PlaybackController>(new PlaybackController());
        ChoreInst::Create(chore, mpAgent->GetScene(), kBaseIdlePriority, &roles, controller.Get(), false, false,
                          kStyleApplyMask);
    } else {
        return;
    }
    controller->Play();
    controller->PlayWithFadeIn(fadeIn, 0);
    controller->SetLooping(true);
    // Kept so that StopBaseIdle can fade this controller out and so that StartBaseIdle does not
    // start a second one.
    mpBaseIdleController = controller;
}

void Style::StopBaseIdle() {
    if (!mpBaseIdleController)
        return;
    mpBaseIdleController->StopWithFadeOut(StylePreferenceFloat("Style Base Idle Transition Time", 1.5f), 0);
    // Let go as soon as the fade begins, so a new base idle can start while the old one is still
    // fading.
    mpBaseIdleController = nullptr;
}

// ---- Module defaults ----------------------------------------------------------------------

void CreateStyleModuleDefaults(PropertySet& set) {
    // The idles start switched off and the layer keys empty, so an agent that only inherits these
    // defaults plays no style idle.
    set.SetKeyValue(kStyleIdlesOn, false);
    for (int layer = 0; layer < Style::kLayers; ++layer) {
        set.SetKeyValue(Symbol(kIdleKeys[layer]), String());
        set.SetKeyValue(Symbol(kGuideKeys[layer]), String());
    }
    // Holds neither animation nor chore. StartBaseIdle finds the key, gets nothing from it and
    // returns.
    set.SetKeyValue(Symbol("Style Base Idle"), AnimOrChore());
    for (const char* key : kUserIdleKeys)
        set.SetKeyValue(Symbol(key), String());
    // These keys hold whole property sets, and ~Style removes them from the agent.
    for (const char* key : kIdlePropsKeys)
        set.SetKeyValue(Symbol(key), PropertySet());
}

void WriteStyleModuleDefaults(Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    CreateStyleModuleDefaults(defaults);
    // Saved under the same file name for which Acting_InstallStyleModule registers the attach
    // routine.
    SavePropertySetToLocation(location, String(Style::kModuleFile), &defaults);
}

// Connects this module to the engine: the type descriptions, the routine that attaches a Style to
// agents of the module, and the hooks through which animations and palette classes reach it.
void Acting_InstallStyleModule() {
    GetTypeDescription<Style>();
    StyleIdleManager::DescribeContainers();
    AgentModuleAttach::SetRoutine(Style::kModuleFile, AgentModuleAttachStep::eRoutine_Attach, &Style::AttachToAgent);
    AnimationManager::StyleHooks hooks;
    hooks.mpOnStyleKeyAnimated = &StyleHookKeyAnimated;
    hooks.mpOnAnimationStopped = &StyleHookAnimationStopped;
    AnimationManager::SetStyleHooks(hooks);
    // Goes through SetStyleIdlesOn instead of writing the key, so manual control blocks this path
    // too.
    ActingPaletteClass::SetStyleIdlesOffHook([](PropertySet& props) { Style::SetStyleIdlesOn(props, false); });
    // The idle system is chosen once, when the preferences are set up.
    GameEngine::GetInitializeSteps().Add("GameEngine::SetUpGamePreferences", &Style::CacheUseNewStyleIdles);
}
