#pragma once
// A deterministic automaton over token categories. Its states, transitions, start state and
// classifier are built once and then only read: a run keeps its own position (Cursor), so
// runs may overlap and nest (a classifier that loads data which parses in turn).
//
// A step classifies the input text (the classifier's category, else the text itself), looks
// the category up among the current state's transitions (exact, case-sensitive) and, when
// there is one, moves there: the cursor takes the target's accepting flag and the target's
// enter handler runs with the input text and the cursor's user data.
//
// A classifier may come with an indexer that names its category by position in a fixed list
// of names (or -1 for the input itself). Steps on such categories then go through a table of
// state and category indices built from the maps whenever they change, with no text compared.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "containers/Map.h"
#include "core/text/String.h"

template <typename T>
class DFA {
public:
    using EnterHandler = void (*)(const T& input, void* userData);
    using Classifier = void (*)(const T& input, T& outCategory, void* userData);
    // The position of the input's category in the classifier's list of names; -1 when the
    // input is its own category.
    using CategoryIndexer = int32_t (*)(const T& input, void* userData);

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
        int32_t mStateIndex = -1;  // mpCurrent's row in the step table, -1 without one
    };

    DFA() = default;
    // The step table points into the copy's own states.
    DFA(const DFA& other)
        : mStates(other.mStates), mStartState(other.mStartState), mpClassifier(other.mpClassifier),
          mpIndexer(other.mpIndexer), mpCategoryNames(other.mpCategoryNames), mCategoryCount(other.mCategoryCount) {
        Compile();
    }
    DFA& operator=(const DFA& other) {
        if (this != &other) {
            mStates = other.mStates;
            mStartState = other.mStartState;
            mpClassifier = other.mpClassifier;
            mpIndexer = other.mpIndexer;
            mpCategoryNames = other.mpCategoryNames;
            mCategoryCount = other.mCategoryCount;
            Compile();
        }
        return *this;
    }

    // Adds a state unless one of that name exists.
    void AddState(const T& name, bool accepting, EnterHandler enter) {
        if (mStates.find(name) != mStates.end())
            return;
        State<T>& state = mStates[name];
        state.mName = name;
        state.mbAccepting = accepting;
        state.mpEnter = enter;
        Compile();
    }
    // Sets (or replaces) the transition of `from` on `category`; `from` must exist.
    void AddTransition(const T& from, const T& category, const T& to) {
        const auto found = mStates.find(from);
        if (found != mStates.end())
            found->second.mTransitions[category] = to;
        Compile();
    }
    void SetStartState(const T& name) {
        mStartState = name;
        Compile();
    }
    void SetClassifier(Classifier classifier) {
        mpClassifier = classifier;
        mpIndexer = nullptr;
        mpCategoryNames = nullptr;
        mCategoryCount = 0;
        Compile();
    }
    // `classifier` with its indexer: `classifier` must answer names[indexer(input)] for an
    // index from 0 to count - 1 and the input itself for -1. `names` stays alive with the
    // automaton.
    void SetClassifier(Classifier classifier, CategoryIndexer indexer, const T* names, int32_t count) {
        mpClassifier = classifier;
        mpIndexer = indexer;
        mpCategoryNames = names;
        mCategoryCount = indexer != nullptr && names != nullptr && count > 0 ? count : 0;
        Compile();
    }
    Classifier GetClassifier() const { return mpClassifier; }

    // The cursor at the start state, with its accepting flag (false without that state).
    void Reset(Cursor& cursor, void* userData) const {
        cursor.mpUserData = userData;
        if (mCategoryCount > 0) {
            cursor.mStateIndex = mStartIndex;
            cursor.mpCurrent = mStartIndex >= 0 ? mTable[size_t(mStartIndex)].mpState : nullptr;
            cursor.mbAccepting = cursor.mpCurrent != nullptr && cursor.mpCurrent->mbAccepting;
            return;
        }
        const auto found = mStates.find(mStartState);
        cursor.mpCurrent = found != mStates.end() ? &found->second : nullptr;
        cursor.mbAccepting = cursor.mpCurrent != nullptr && cursor.mpCurrent->mbAccepting;
        cursor.mStateIndex = cursor.mpCurrent != nullptr ? IndexOf(cursor.mpCurrent) : -1;
    }
    // One step; false, with nothing changed, when the current state has no transition for the
    // input's category. Inlined into the parse loop: a command's words are its hottest path,
    // and the compiler otherwise keeps a call per word.
    [[gnu::always_inline]] bool Step(Cursor& cursor, const T& input) const {
        if (cursor.mpCurrent == nullptr)
            return false;
        if (mCategoryCount > 0 && cursor.mStateIndex >= 0 && cursor.mStateIndex < int32_t(mTable.size()) &&
            mTable[size_t(cursor.mStateIndex)].mpState == cursor.mpCurrent) {
            const int32_t index = mpIndexer(input, cursor.mpUserData);
            if (index >= 0 && index < mCategoryCount) {
                const int32_t next = mNext[size_t(cursor.mStateIndex) * mColumnNames.size() + size_t(index)];
                if (next < 0)
                    return false;
                return Enter(cursor, next, input);
            }
            if (index >= 0)
                return false;  // an indexer outside its list names no category of ours
            // The input is its own category: no transition unless one has its length, else the
            // state's transition of that name (columns of one name share their targets).
            const Row& row = mTable[size_t(cursor.mStateIndex)];
            const size_t length = input.size();
            if (length < 64 && (row.mLengths & (uint64_t(1) << length)) == 0)
                return false;
            for (uint32_t i = row.mFirstExit; i < row.mFirstExit + row.mExitCount; ++i) {
                const Exit& exit = mExits[i];
                const T& name = mColumnNames[exit.mColumn];
                if (name.size() == length && std::memcmp(name.data(), input.data(), length) == 0)
                    return Enter(cursor, exit.mNext, input);
            }
            return false;
        }
        T category = input;
        if (mpClassifier != nullptr)
            mpClassifier(input, category, cursor.mpUserData);
        return StepByName(cursor, input, category);
    }

    const Map<T, State<T>>& GetStates() const { return mStates; }

private:
    struct Row {
        const State<T>* mpState;
        uint64_t mLengths;  // bit n: a transition's category has n bytes (bit 63: 63 or more)
        uint32_t mFirstExit = 0;  // the state's transitions in mExits
        uint32_t mExitCount = 0;
    };
    // A transition of a row: its column and target row.
    struct Exit {
        uint32_t mColumn;
        int32_t mNext;
    };

    bool StepByName(Cursor& cursor, const T& input, const T& category) const {
        const auto transition = cursor.mpCurrent->mTransitions.find(category);
        if (transition == cursor.mpCurrent->mTransitions.end())
            return false;
        const auto target = mStates.find(transition->second);
        if (target == mStates.end())
            return false;
        cursor.mpCurrent = &target->second;
        cursor.mbAccepting = target->second.mbAccepting;
        cursor.mStateIndex = IndexOf(cursor.mpCurrent);
        if (target->second.mpEnter != nullptr)
            target->second.mpEnter(input, cursor.mpUserData);
        return true;
    }
    bool Enter(Cursor& cursor, int32_t index, const T& input) const {
        const State<T>& target = *mTable[size_t(index)].mpState;
        cursor.mpCurrent = &target;
        cursor.mbAccepting = target.mbAccepting;
        cursor.mStateIndex = index;
        if (target.mpEnter != nullptr)
            target.mpEnter(input, cursor.mpUserData);
        return true;
    }
    int32_t IndexOf(const State<T>* state) const {
        for (size_t i = 0; i < mTable.size(); ++i)
            if (mTable[i].mpState == state)
                return int32_t(i);
        return -1;
    }
    // Rebuilds the step table from the maps: one row per state (in map order), one column per
    // name of the indexer and then per other category of a transition, the target's row or -1.
    void Compile() {
        mTable.clear();
        mNext.clear();
        mExits.clear();
        mColumnNames.clear();
        mStartIndex = -1;
        if (mCategoryCount <= 0)
            return;
        mColumnNames.assign(mpCategoryNames, mpCategoryNames + mCategoryCount);
        for (const auto& [name, state] : mStates) {
            Row row{&state, 0, 0, 0};
            for (const auto& [category, target] : state.mTransitions) {
                row.mLengths |= uint64_t(1) << (category.size() < 63 ? category.size() : 63);
                bool known = false;
                for (const T& column : mColumnNames)
                    known = known || column == category;
                if (!known)
                    mColumnNames.push_back(category);
            }
            mTable.push_back(row);
        }
        const size_t columns = mColumnNames.size();
        mNext.assign(mTable.size() * columns, -1);
        for (size_t row = 0; row < mTable.size(); ++row) {
            const Map<T, T>& transitions = mTable[row].mpState->mTransitions;
            for (size_t column = 0; column < columns; ++column) {
                const auto transition = transitions.find(mColumnNames[column]);
                if (transition == transitions.end())
                    continue;
                const auto target = mStates.find(transition->second);
                if (target != mStates.end())
                    mNext[row * columns + column] = IndexOf(&target->second);
            }
            mTable[row].mFirstExit = uint32_t(mExits.size());
            for (size_t column = 0; column < columns; ++column)
                if (const int32_t next = mNext[row * columns + column]; next >= 0)
                    mExits.push_back(Exit{uint32_t(column), next});
            mTable[row].mExitCount = uint32_t(mExits.size()) - mTable[row].mFirstExit;
        }
        const auto start = mStates.find(mStartState);
        if (start != mStates.end())
            mStartIndex = IndexOf(&start->second);
    }

    Map<T, State<T>> mStates;
    T mStartState;
    Classifier mpClassifier = nullptr;
    CategoryIndexer mpIndexer = nullptr;
    const T* mpCategoryNames = nullptr;
    int32_t mCategoryCount = 0;
    std::vector<Row> mTable;
    std::vector<T> mColumnNames;
    std::vector<int32_t> mNext;
    std::vector<Exit> mExits;  // each row's transitions, row after row
    int32_t mStartIndex = -1;
};
