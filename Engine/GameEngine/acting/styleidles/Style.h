#pragma once
// The style module of an agent (agents whose properties inherit "module_style.prop"): up to
// five idle layers, each driven by a pair of keys ("Style Idle" and "Style Guide" to "Style
// Idle5" and "Style Guide5"), and a base idle under them all while "Style Idles On" is true.
// With the preference "Use New Style Idles" (read once at start-up) a layer's idle goes to the
// agent's style idle manager; without it, to the palette-class statuses: a resource name plays
// directly, any other names a palette class of the layer's guide ("class (group)" selects a
// group, the class alone its default group).
//
// Persistent layers follow their keys all the time; the others only while a chore animates
// the keys: the animation manager tells the module of each style value it applies (the
// module then holds that controller for the key, makes the key and listens to it) and of
// each controller that stops (the module stops listening and clears the key). A second
// controller on a key already held is refused. Manual control keeps the module from writing
// "Style Idles On" itself. Main thread only.
#include <cstdint>

#include "acting/styleidles/StyleIdleManager.h"
#include "core/base/Ptr.h"
#include "core/text/MetaTypeName.h"
#include "core/text/String.h"
#include "meta/reflection/descriptions/TypeDescription.h"
#include "resource/handles/Handle.h"
#include "scene/world/Agent.h"
#include "script/runtime/PlaybackController.h"

class PropertySet;
class ResourceConcreteLocation;

class Style {
public:
    static constexpr int kLayers = 5;
    static constexpr const char* kModuleFile = "module_style.prop";

    Style() = default;
    // Every member copied (the references gain a count), the manager copied and pointed at the
    // copy's agent. The copy listens to no key and, going, leaves the agent's keys and idles
    // alone: only the attached Style tidies them.
    Style(const Style& other);
    Style& operator=(const Style&) = delete;
    // Removes its callbacks and the "Style Idle Props" keys from the agent's set.
    ~Style();

    // Creates the agent's Style when its properties inherit the module set (the module table's
    // attach routine); its key callbacks take effect at once.
    static void AttachToAgent(Agent* agent, const Handle<PropertySet>& moduleSet);
    static Style* Find(const Agent* agent);

    // Position below 0: every layer; 0 to 4: that layer; others: none.
    static void SetPersistentBehavior(bool on, int position);
    static bool IsPersistent(int layer);
    // On also makes every layer persistent.
    static void SetManualControl(bool on);
    // Unless under manual control, writes "Style Idles On".
    static void SetStyleIdlesOn(PropertySet& props, bool on);
    // The "Use New Style Idles" preference as read at start-up (CacheUseNewStyleIdles).
    static bool UseNewStyleIdles();
    static void CacheUseNewStyleIdles();
    // The classic dialog system's current dialog id, which the palette-class idles a layer
    // starts are filed under (its end fades them out); -1 without a source or a dialog.
    static void SetCurrentDialogIDSource(int32_t (*source)());
    static int32_t CurrentDialogID();
    // Every switch back to false (tests, and a new game).
    static void ResetSwitches();
    // "<guide file name without path or extension>-IDLES.prop".
    static void MakeIdleSetName(const String& guideName, String& out);

    bool SetLayerIdle(int layer, const String& guide, const String& value);
    void RefreshLayers();
    void StopLayer(int layer);
    void StartBaseIdle();
    void StopBaseIdle();
    String ResolveIdleName(const String& value) const;

    // A value of `controller` animates `key`: false, with the agent's name on the console (level
    // 2), when a controller holds the key already (also `controller` itself, applied again).
    bool OnStyleKeyAnimated(const Ptr<PlaybackController>& controller, const Symbol& key);
    void OnAnimationStopped(PlaybackController* controller);

    void OnStyleIdleChanged(int layer, const String& value);
    void OnStyleGuideChanged(int layer, const String& value);
    void OnUserIdleChanged();
    void OnStyleIdlesOnChanged(bool on);

    StyleIdleManager& GetManager() { return mManager; }
    PlaybackController* GetBaseIdleController() const { return mpBaseIdleController.Get(); }

    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpBaseIdleController;
    String mGuideNames[kLayers];
    Ptr<PlaybackController> mpIdleKeyControllers[kLayers];
    Ptr<PlaybackController> mpGuideKeyControllers[kLayers];

private:
    PropertySet* GetProps() const { return mpAgent ? mpAgent->GetAgentProperties() : nullptr; }
    bool ShouldApplyIdle(bool newStyle, const String& name) const;
    bool StartPaletteLayer(int layer, const String& guide, const String& name);
    void RegisterCallbacks(PropertySet& props);
    void StopIdleKeySlot(int layer, bool newStyle);
    void StopGuideKeySlot(int layer, bool newStyle);

    StyleIdleManager mManager;
    bool mbAttached = false;  // made by AttachToAgent (a copy is not)
};

// "module_style.prop" with its keys and defaults, written into `location` (merged into a
// stored copy).
void WriteStyleModuleDefaults(Ptr<ResourceConcreteLocation>& location);
// The module's defaults, key by key in the file's order.
void CreateStyleModuleDefaults(PropertySet& set);
// Registers the module's attach routine with the module-set table.
void Acting_InstallStyleModule();

// "Style": lifecycle operations only (no member list); Acting_InstallStyleModule builds it with
// the manager's container descriptions.
KV_META_CLASS_NAME(Style)
KV_META_DECLARE_TYPE(Style)
