#pragma once
// AnimationDependency: something a skeleton instance's pose depends on that lives on another
// agent (a look-at's target). The instance evaluates the skeletons of the agents its
// dependencies name before its own, so what it reads of them is of this frame.
#include "core/base/Ptr.h"

class Agent;

class AnimationDependency {
public:
    AnimationDependency() = default;
    AnimationDependency(const AnimationDependency&) = default;
    AnimationDependency& operator=(const AnimationDependency&) = default;
    virtual ~AnimationDependency() = default;

    // The agent whose skeleton must be evaluated first, or null.
    virtual Ptr<Agent> GetDependentAgent() = 0;
};
