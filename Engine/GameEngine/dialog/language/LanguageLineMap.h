#pragma once
// The lines of a language database: the engine's Map from line number to LanguageRes, which
// counts every access that can change a line (the non-const operations and the container
// interface's element access) in one process-wide edit count. The databases' lookup index
// compares the count with the one it was built at and is rebuilt when they differ, so lines
// added, erased or reached for writing between two lookups are always seen. A line edited
// through a reference taken before the last lookup is seen after the next access of this kind
// (or LanguageDB::MarkLinesEdited). Same layout as the Map it extends: the stored form and
// the type description are the Map's.
#include <atomic>
#include <cstdint>
#include <utility>

#include "containers/Map.h"
#include "voice/LanguageRes.h"

class LanguageLineMap : public Map<unsigned int, LanguageRes> {
public:
    using Base = Map<unsigned int, LanguageRes>;

    LanguageLineMap() = default;
    LanguageLineMap(const LanguageLineMap& other) : Base(other) { NoteEdit(); }
    LanguageLineMap& operator=(const LanguageLineMap& other) {
        NoteEdit();
        Base::operator=(other);
        return *this;
    }
    ~LanguageLineMap() override { NoteEdit(); }

    // The count of accesses that may have changed a line, in any database.
    static uint64_t GetEditCount() { return sEditCount.load(std::memory_order_relaxed); }
    static void NoteEdit() { sEditCount.fetch_add(1, std::memory_order_relaxed); }

    // ---- The standard operations: the const ones leave the count ---------------------------
    iterator begin() { return NoteEdit(), Base::begin(); }
    iterator end() { return Base::end(); }
    const_iterator begin() const { return Base::begin(); }
    const_iterator end() const { return Base::end(); }
    void clear() { NoteEdit(), Base::clear(); }
    iterator find(const unsigned int& key) { return NoteEdit(), Base::find(key); }
    const_iterator find(const unsigned int& key) const { return Base::find(key); }
    iterator lower_bound(const unsigned int& key) { return NoteEdit(), Base::lower_bound(key); }
    const_iterator lower_bound(const unsigned int& key) const { return Base::lower_bound(key); }
    std::pair<iterator, bool> insert(const value_type& pair) { return NoteEdit(), Base::insert(pair); }
    template <typename... Args>
    std::pair<iterator, bool> emplace(Args&&... args) {
        NoteEdit();
        return Base::emplace(std::forward<Args>(args)...);
    }
    iterator erase(const_iterator position) { return NoteEdit(), Base::erase(position); }
    size_t erase(const unsigned int& key) { return NoteEdit(), Base::erase(key); }
    LanguageRes& operator[](const unsigned int& key) { return NoteEdit(), Base::operator[](key); }
    LanguageRes* FindValue(const unsigned int& key) { return NoteEdit(), Base::FindValue(key); }
    Tree& GetTree() { return NoteEdit(), Base::GetTree(); }
    const Tree& GetTree() const { return Base::GetTree(); }

    // ---- The container interface's element access ------------------------------------------
    void* GetElement(int index) override { return NoteEdit(), Base::GetElement(index); }
    void* IteratorGetElement(const Iterator& iterator) override {
        return NoteEdit(), Base::IteratorGetElement(iterator);
    }
    void RemoveElement(int index) override { NoteEdit(), Base::RemoveElement(index); }
    void InsertElement(int index, const void* key, const void* value, MetaClassDescription* valueType) override {
        NoteEdit(), Base::InsertElement(index, key, value, valueType);
    }
    void SetElement(int index, const void* key, const void* value, MetaClassDescription* valueType) override {
        NoteEdit(), Base::SetElement(index, key, value, valueType);
    }

private:
    static inline std::atomic<uint64_t> sEditCount{0};
};
