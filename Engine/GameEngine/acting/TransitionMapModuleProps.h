#pragma once
// The default property files of the transition-map module: "module_transition_map.prop",
// which declares "Transition Map- Map" (the map a mixer applies, empty by default), and
// "anim_group_properties.prop", the display colour and priority of each of the 32 animation
// groups, which the pose mixers read when a map is bound.
#include "core/base/Ptr.h"

class PropertySet;
class ResourceConcreteLocation;

struct TransitionMapModuleProps {
    static constexpr const char* kModuleFile = "module_transition_map.prop";
    static constexpr const char* kAnimGroupFile = "anim_group_properties.prop";
    // The location that alone receives the group table.
    static constexpr const char* kPrimitivesLocation = "<Project>/Properties/Primitives/";
    static constexpr int kAnimGroupCount = 32;

    // "Transition Map- Map" with an empty Handle<TransitionMap>.
    static void CreateModuleProps(PropertySet& set);
    // One ResourceGroupInfo per animation group, "AG_ArmLeft" to "AG_ThumbRight".
    static void CreateAnimGroupProps(PropertySet& set);
};

// Writes "module_transition_map.prop" into `location` (merged into a stored copy), and the
// group table into the location named TransitionMapModuleProps::kPrimitivesLocation when
// one is registered.
void WriteTransitionMapModuleProps(Ptr<ResourceConcreteLocation>& location);
