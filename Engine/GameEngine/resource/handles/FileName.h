#pragma once
// A file named by its resource name together with the type of the file.
//
// FileNameBase: the name Symbol `mFileName` (its one stored member) and the description of the
// file's type (FileNameBase's own for an untyped name). FileName<T>: the same, typed: a new one
// names no file and reports T as its type; it is stored as its base ("Baseclass_FileNameBase").
#include "core/text/Symbol.h"
#include "meta/reflection/descriptions/TypeDescription.h"

class FileNameBase;
KV_META_CLASS_NAME(FileNameBase)
KV_META_DECLARE_TYPE(FileNameBase)

class FileNameBase {
public:
    FileNameBase() : mpFileType(GetTypeDescription<FileNameBase>()) {}
    explicit FileNameBase(MetaClassDescription* fileType) : mpFileType(fileType) {}

    bool operator==(const FileNameBase& other) const { return mFileName == other.mFileName; }
    // By name: the order of sets of file names.
    bool operator<(const FileNameBase& other) const { return mFileName < other.mFileName; }

    Symbol mFileName;
    MetaClassDescription* mpFileType;
};

template <class T>
class FileName : public FileNameBase {
public:
    FileName() : FileNameBase(GetTypeDescription<T>()) {}
};

template <class T>
struct MetaTypeName<FileName<T>> {
    static constexpr auto kText = MetaNameTemplate("class FileName", MetaTypeName<T>::kText);
};

// Describes FileName<T>: the base member alone, with the lifecycle of `lifecycle`.
void MetaDescribeFileName(MetaClassDescription* desc, MetaMemberRecord& base, const MetaLifecycleTable* lifecycle);

template <class T>
struct MetaTypeDescriptor<FileName<T>> {
    static void Describe(MetaClassDescription* desc) {
        static MetaMemberRecord sBase;
        MetaDescribeFileName(desc, sBase, &MetaStandardLifecycle<FileName<T>>::kTable);
    }
    static MetaClassDescription* Get() { return MetaBuildDescription<FileName<T>>(&Describe); }
};
