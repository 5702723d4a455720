#pragma once
// One synchronised file system: the folder "Data/<name>/" with its location
// "<SyncFs>/<name>/", the installed manifest ("Meta/<name>.json"), a newer one being applied
// ("Meta/<name>.updated.json") and an index of the installed files by content.
//
// A refresh fetches the manifest, downloads each content that is neither installed nor in the
// shared "Temp/" store (one file per lower-case hex MD5) and then rebuilds the folder from
// the store (SwitchTo), so renamed files move instead of downloading and equal contents come
// down once. Refresh runs on an "HTTP" pool thread; everything else on the owner's thread.
//
// A process killed during a switch leaves both manifests in Meta and every content the new
// manifest needs in the folder or in Temp; the next construction finishes the switch, so the
// folder holds one manifest's files whole.
#include <cstdint>
#include <map>

#include "core/base/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "online/syncfs/SyncFsManifest.h"

class ResourceConcreteLocation;
class ResourceDirectory;

namespace SyncFs {

class Manager;

enum FileSystemState : int32_t {
    eUnknown = 0,  // not verified: a file of the folder could not be opened
    eValid = 1,    // the folder matches the installed manifest
    eInvalid = 2,  // it does not, or there is no valid manifest
};

// One file download's share of the refresh's progress.
struct DownloadProgress {
    String mProgressCallback;  // global script function; empty for none
    uint64_t mBytesBefore = 0;
    uint64_t mFileSize = 0;
    uint64_t mTotal = 0;
};

// The progress function of file downloads: queues the progress call and answers the
// service's cancel flag (true aborts the transfer).
bool OnDownloadProgress(void* user, uint64_t received, uint64_t expected);

class FileSystem {
public:
    // Reads the Meta manifests (unreadable ones are deleted), verifies the folder and finishes
    // a switch a killed process left behind.
    FileSystem(const Ptr<ResourceDirectory>& directory, const Ptr<ResourceConcreteLocation>& location,
               const String& name, Manager* manager);
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    bool IsValid() const { return mState == eValid; }
    void SetValid(bool valid) { mState = valid ? eValid : eInvalid; }
    FileSystemState GetState() const { return mState; }
    String GetLastError() const { return mLastError; }
    const String& GetName() const { return mName; }
    const Manifest& GetManifest() const { return mManifest; }
    const Manifest& GetUpdatedManifest() const { return mUpdatedManifest; }
    const Ptr<ResourceDirectory>& GetDirectory() const { return mpDirectory; }
    const Ptr<ResourceConcreteLocation>& GetLocation() const { return mpLocation; }

    // Sizes only: valid when the manifest is valid, the entry and file counts agree, the totals
    // agree and every entry's size is the size of the file of its name.
    bool Verify();
    // Reconciles the folder with the installed manifest by content: unlisted contents are
    // deleted, listed ones under a wrong name move (through Temp) to their name.
    bool Check();
    // Installed bytes plus the Temp contents either manifest lists.
    uint64_t GetSize();
    // Deletes every installed file; the state becomes invalid. True.
    bool Clear();
    // A valid folder joins the resource framer's folders.
    void Publish();

    // Fetches the manifest and downloads what the chosen one needs. False when nothing is to
    // be applied or a download failed; `IsUpToDate` then tells a manifest that was refused as
    // not modified (304) or unchanged over a valid folder.
    bool Refresh(Manifest*& chosen, const String& progressCallback);
    bool IsUpToDate() const { return mbUpToDate; }
    // Switches to the chosen manifest and moves its Meta file into place.
    bool Commit(Manifest* chosen);
    // Refresh and, when it succeeds, Commit, on the calling thread, without script calls.
    bool RefreshNow();

    bool DownloadFiles(const Manifest& manifest, const String& progressCallback);
    bool SwitchTo(const Manifest& manifest);
    void BuildIndex();
    void UnloadResources();

    // Test seam: called before each file operation of SwitchTo with its running count.
    static void SetSwitchStepHook(void (*hook)(int32_t step));

private:
    void ReadMetaManifest(Manifest& manifest, const String& fileName, bool takeETag);
    void Recover();
    bool InstallUpdatedMeta();
    bool EnsureEmptyContent(const Ptr<ResourceConcreteLocation>& temp, const FileInfo& entry);

    FileSystemState mState = eUnknown;
    uint64_t mInstalledBytes = 0;
    String mName;
    Manager* mpManager;
    Manifest mManifest;
    Manifest mUpdatedManifest;
    String mLastError;
    Ptr<ResourceDirectory> mpDirectory;
    Ptr<ResourceConcreteLocation> mpLocation;
    bool mbIndexed = false;
    bool mbUpToDate = false;
    std::map<Symbol, String> mIndex;  // installed file -> MD5 of its bytes
};

}  // namespace SyncFs
