#pragma once
// The acting commands of one dialog line in line order: each entry (Context) is a parsed
// command with where its "{" span stands in the line, a fraction of the line's length. The
// classic dialog system keeps one per line; the whole-array operations below select entries,
// give a plain stop the kind of the start it stops, and insert in line order.
#include <cstdint>
#include <optional>

#include "acting/commands/ActingCommand.h"
#include "containers/DCArray.h"
#include "core/text/String.h"

class ActingCommandSequence {
public:
    struct Context {
        Context() = default;
        Context(const Context&) = default;
        Context& operator=(const Context&) = default;
        // The link is the dialog system's and is never released here.
        ~Context() { mpLink = nullptr; }

        ActingCommand mCommand;
        void* mpLink = nullptr;
        int32_t mValueA = 0;
        int32_t mValueB = 0;
        float mPosition = 0.0f;
    };

    // Empties `out`, then appends a copy of every context of `source`, in order, whose target
    // kind, action kind and actor name (ignoring case) equal the ones given.
    static void SelectContexts(const DCArray<Context>& source, DCArray<Context>& out,
                               std::optional<int32_t> targetKind, std::optional<int32_t> actionKind,
                               const String* name);
    // Each stop of unspecified target takes the target kind of the nearest earlier context it
    // matches.
    static void InheritFirstKinds(DCArray<Context>& contexts);
    // Inserts a copy before the first context with a greater position (equal positions stay in
    // insertion order), else at the end; the inserted element, or null when the array cannot
    // grow.
    static Context* InsertContextByPosition(DCArray<Context>& contexts, const Context& context);

    DCArray<Context> mContexts;
};

KV_META_TYPE_NAME(ActingCommandSequence::Context, "struct ActingCommandSequence::Context")
