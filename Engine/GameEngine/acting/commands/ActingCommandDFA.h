#pragma once
// A deterministic automaton over token categories. Its states, transitions, start state and
// classifier are built once and then only read: a run keeps its own position (Cursor), so
// runs may overlap and nest (a classifier that loads data which parses in turn).
//
// A step classifies the input text (the classifier's category, else the text itself), looks
// the category up among the current state's transitions (exact, case-sensitive) and, when
// there is one, moves there: the cursor takes the target's accepting flag and the target's
// enter handler runs with the input text and the cursor's user data.
#include "containers/Map.h"
#include "core/text/String.h"

template <typename T>
class DFA {
public:
    using EnterHandler = void (*)(const T& input, void* userData);
    using Classifier = void (*)(const T& input, T& outCategory, void* userData);

    template <typename U>
    struct State {
        Map<U, U> mTransitions;
        U mName;
        bool mbAccepting = false;
        EnterHandler mpEnter = nullptr;
    };

    // Where one run stands.
    struct Cursor {
        const State<T>* mpCurrent = nullptr;
        bool mbAccepting = false;
        void* mpUserData = nullptr;
    };

    // Adds a state unless one of that name exists.
    void AddState(const T& name, bool accepting, EnterHandler enter) {
        if (mStates.find(name) != mStates.end())
            return;
        State<T>& state = mStates[name];
        state.mName = name;
        state.mbAccepting = accepting;
        state.mpEnter = enter;
    }
    // Sets (or replaces) the transition of `from` on `category`; `from` must exist.
    void AddTransition(const T& from, const T& category, const T& to) {
        const auto found = mStates.find(from);
        if (found != mStates.end())
            found->second.mTransitions[category] = to;
    }
    void SetStartState(const T& name) { mStartState = name; }
    void SetClassifier(Classifier classifier) { mpClassifier = classifier; }
    Classifier GetClassifier() const { return mpClassifier; }

    // The cursor at the start state, with its accepting flag (false without that state).
    void Reset(Cursor& cursor, void* userData) const {
        cursor.mpUserData = userData;
        const auto found = mStates.find(mStartState);
        cursor.mpCurrent = found != mStates.end() ? &found->second : nullptr;
        cursor.mbAccepting = cursor.mpCurrent != nullptr && cursor.mpCurrent->mbAccepting;
    }
    // One step; false, with nothing changed, when the current state has no transition for the
    // input's category.
    bool Step(Cursor& cursor, const T& input) const {
        if (cursor.mpCurrent == nullptr)
            return false;
        T category = input;
        if (mpClassifier != nullptr)
            mpClassifier(input, category, cursor.mpUserData);
        const auto transition = cursor.mpCurrent->mTransitions.find(category);
        if (transition == cursor.mpCurrent->mTransitions.end())
            return false;
        const auto target = mStates.find(transition->second);
        if (target == mStates.end())
            return false;
        cursor.mpCurrent = &target->second;
        cursor.mbAccepting = target->second.mbAccepting;
        if (target->second.mpEnter != nullptr)
            target->second.mpEnter(input, cursor.mpUserData);
        return true;
    }

    const Map<T, State<T>>& GetStates() const { return mStates; }

private:
    Map<T, State<T>> mStates;
    T mStartState;
    Classifier mpClassifier = nullptr;
};
