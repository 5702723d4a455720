/*
 * Filters, completes and inserts the command entries of one dialog line, working in place on
 * arrays the caller passes in. The functions are static and keep no state between calls.
 * InheritFirstKinds and InsertContextByPosition both rely on the array already being in line
 * order.
 */
#include "acting/commands/ActingCommandSequence.h"

void ActingCommandSequence::SelectContexts(const DCArray<Context>& source, DCArray<Context>& out,
                                           std::optional<int32_t> targetKind, std::optional<int32_t> actionKind,
                                           const String* name) {
    // Emptied before the source is read, so the two arrays must be distinct. A criterion that is
    // not given lets everything through.
    out.Truncate(0);
    for (int index = 0; index < source.GetSize(); ++index) {
        const Context& context = source[index];
        if (targetKind && context.mCommand.mTargetKind != *targetKind)
            continue;
        if (actionKind && context.mCommand.mActionKind != *actionKind)
            continue;
        if (name != nullptr && !context.mCommand.mActorName.EqualsNoCase(*name))
            continue;
        out.AddElement(context);
    }
}

void ActingCommandSequence::InheritFirstKinds(DCArray<Context>& contexts) {
    for (int index = 0; index < contexts.GetSize(); ++index) {
        ActingCommand& command = contexts[index].mCommand;
        if (command.mActionKind != ActingCommand::eActionStop || command.mTargetKind != ActingCommand::eTargetUnspecified)
            continue;
        // Walking forward overall lets a stop pass on a kind it has just received. The search ends
        // at the nearest match even if that one is unspecified too.
        for (int earlier = index - 1; earlier >= 0; --earlier) {
            if (command.Matches(contexts[earlier].mCommand)) {
                command.mTargetKind = contexts[earlier].mCommand.mTargetKind;
                break;
            }
        }
    }
}

ActingCommandSequence::Context* ActingCommandSequence::InsertContextByPosition(DCArray<Context>& contexts,
                                                                               const Context& context) {
    for (int index = 0; index < contexts.GetSize(); ++index) {
        if (contexts[index].mPosition > context.mPosition) {
            // Room first (the copy grows as an append would), then shift the later ones up.
            const Context copy = context;
            if (contexts.AddElement(copy) == nullptr)
                return nullptr;
            // Shifts from the back so nothing is overwritten before it is moved: inserting 0.3
            // into 0.1, 0.5 gives 0.1, 0.3, 0.5.
            for (int last = contexts.GetSize() - 1; last > index; --last)
                contexts[last] = contexts[last - 1];
            contexts[index] = copy;
            return &contexts[index];
        }
    }
    return contexts.AddElement(context);
}
