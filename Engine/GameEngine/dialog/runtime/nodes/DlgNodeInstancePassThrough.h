#pragma once
// The instances of the nodes that only carry authoring information: start, text, marker,
// storyboard and stats. Each shows itself to the run's visitors, counts the visit in the modes
// that count visits and completes in the update that reaches it, so the run goes straight on;
// a start node reached in a live run also asks for the content ahead to be preloaded.
#include "dialog/runtime/execution/DlgNodeInstance.h"

class DlgNodeInstancePassThrough : public DlgNodeInstance {
public:
    using DlgNodeInstance::DlgNodeInstance;
    int32_t Update() override;

protected:
    virtual bool PreloadsOnStart() const { return false; }
};

class DlgNodeInstanceStart : public DlgNodeInstancePassThrough {
public:
    using DlgNodeInstancePassThrough::DlgNodeInstancePassThrough;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceStart>(this)); }

protected:
    bool PreloadsOnStart() const override { return true; }
};

class DlgNodeInstanceText : public DlgNodeInstancePassThrough {
public:
    using DlgNodeInstancePassThrough::DlgNodeInstancePassThrough;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceText>(this)); }
};

class DlgNodeInstanceMarker : public DlgNodeInstancePassThrough {
public:
    using DlgNodeInstancePassThrough::DlgNodeInstancePassThrough;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceMarker>(this)); }
};

class DlgNodeInstanceStoryBoard : public DlgNodeInstancePassThrough {
public:
    using DlgNodeInstancePassThrough::DlgNodeInstancePassThrough;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceStoryBoard>(this)); }
};

class DlgNodeInstanceStats : public DlgNodeInstancePassThrough {
public:
    using DlgNodeInstancePassThrough::DlgNodeInstancePassThrough;
    void Accept(const Ptr<DlgContextVisitor>& visitor) override { visitor->Visit(Ptr<DlgNodeInstanceStats>(this)); }
};
