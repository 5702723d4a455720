#pragma once
// The order check of the start-up registrations of animated values, for a death-test child:
// in a fresh process (nothing built yet) it lets the areas above animation fill their rows,
// runs both registrations and checks, for every filled animated-value row in table order,
// that AnimatedValueInterface<T> is registered before KeyframedValue<T>, KeyframedValue<T>
// before CompressedKeys<T> (when the compressed track is described) before SingleValue<T>,
// each row after the one before, that the sample array exists and the sample description was
// not built, that exactly the expected rows stayed empty, that Handle<Chore> was not
// registered, and that a second run changes nothing. Exits 0 when all holds, else prints the
// first fault and exits 1.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "animation/values/AnimatedValueDescriptions.h"
#include "animation/values/registration/AnimatedValueRegistration.h"
#include "animation/values/DescriptionNames.h"
#include "meta/registration/MetaRegistration.h"

namespace registrationtest {

// The registered descriptions' names (keywords removed), oldest first.
inline std::vector<std::string> RegisteredNames() {
    std::vector<std::string> names;
    CriticalSectionGuard guard(GetMetaCriticalSection());
    for (MetaClassDescription* d = MetaClassDescription::GetFirstDescription(); d != nullptr; d = d->mpNext) {
        names.insert(names.begin(), nametest::NameAsWritten(d).c_str());
    }
    return names;
}

inline int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
}

inline std::string Instance(const char* family, const std::string& type) {
    return std::string(family) + "<" + type + (type.back() == '>' ? " >" : ">");
}

inline int OperationCount(MetaClassDescription* desc) {
    int count = 0;
    for (MetaOperationEntry* e = desc->mpFirstOperation; e != nullptr; e = e->mpNext)
        ++count;
    return count;
}

// `provide` fills the rows of the areas above animation (may be null); `expectedEmpty` names
// the animated-value rows that must still be empty after it; `handleType` is a handle
// description whose operations a second run must not change.
[[noreturn]] inline void CheckRegistrationInFreshProcess(void (*provide)(), const std::vector<std::string>& expectedEmpty,
                                                         MetaClassDescription* (*handleType)()) {
    auto fail = [](const std::string& what) {
        std::fprintf(stderr, "%s\n", what.c_str());
        _exit(1);
    };
    Meta_RegisterAllTypes();
    if (provide != nullptr)
        provide();
    Meta_RegisterHandleMixers();
    Meta_RegisterAnimatedValueTypes();
    const std::vector<std::string> names = RegisteredNames();
    int32_t count = 0;
    const TypeRegistrationRow* rows = GetAnimatedValueRows(&count);
    std::vector<std::string> empty;
    int previous = -1;
    for (int32_t i = 0; i < count; ++i) {
        const std::string type = rows[i].mpName;
        if (rows[i].mpRegister == nullptr) {
            empty.push_back(type);
            continue;
        }
        const int face = IndexOf(names, Instance("AnimatedValueInterface", type));
        const int keyed = IndexOf(names, Instance("KeyframedValue", type));
        const int compressed = IndexOf(names, Instance("CompressedKeys", type));
        const int single = IndexOf(names, Instance("SingleValue", type));
        if (face < 0 || keyed < 0 || single < 0)
            fail("missing descriptions of " + type);
        if (!(face < keyed && keyed < single && keyed > previous))
            fail("out of order: " + type);
        if (compressed >= 0 && !(keyed < compressed && compressed < single))
            fail("compressed keys out of order: " + type);
        if (IndexOf(names, Instance("DCArray", Instance("KeyframedValue", type) + "::Sample")) < 0)
            fail("no sample array of " + type);
        if (IndexOf(names, Instance("KeyframedValue", type) + "::Sample") >= 0)
            fail("sample description built for " + type);
        previous = single;
    }
    if (empty != expectedEmpty) {
        std::string list;
        for (const std::string& name : empty)
            list += " " + name;
        fail("empty rows:" + list);
    }
    if (IndexOf(names, "KeyframedValue<Handle<Chore> >") >= 0)
        fail("Handle<Chore> registered");
    // A second run builds nothing and adds no operation.
    MetaClassDescription* handle = handleType();
    const int handleOperations = OperationCount(handle);
    Meta_RegisterHandleMixers();
    Meta_RegisterAnimatedValueTypes();
    if (RegisteredNames() != names || OperationCount(handle) != handleOperations)
        fail("second run changed the descriptions");
    _exit(0);
}

}  // namespace registrationtest
