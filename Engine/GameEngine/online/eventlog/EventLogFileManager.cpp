/*
 * Keeps event-log files within a byte budget and remembers across runs which finished files to
 * delete. Start loads or creates the saved delete list and turns the manager on; until then the
 * budget calls return false. DeleteListed then removes the listed files and calls Scan, which
 * fills the file list and total that MakeRoom and RecordFile keep up to date. Separately,
 * AddToDeleteList collects names that Update saves now and then and the destructor saves at the
 * end. mLock guards the pending names and the saved list, but not the file list or the total.
 */
#include "online/eventlog/EventLogFileManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "app/prefs/GamePreferences.h"
#include "core/console/ConsoleBase.h"
#include "meta/containers/ContainerDescriptions.h"
#include "resource/locations/ResourceConcreteLocation.h"
#include "resource/locations/ResourceFileInfo.h"
#include "resource/propertyset/PropertySet.h"
#include "resource/streams/base/DataStream.h"

namespace {

constexpr const char* kFileManagerListFile = "elfdl.prop";
constexpr const char* kFileManagerListKey = "FileList";
constexpr const char* kFileManagerUserLocation = "<User>/";

EventLogFileManager* gpEventLogFileManager = nullptr;

// A steady clock never steps back, so changing the system time cannot stretch or shorten the wait
// between saves.
double FileManagerNowSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// Gives the text after the last dot: "a.b.estore" yields "estore", and a name without a dot yields
// "". The result may point into `name`, so it must not outlive that string.
const char* FileManagerExtension(const String& name) {
    const char* text = name.c_str();
    const char* dot = std::strrchr(text, '.');
    return dot != nullptr ? dot + 1 : "";
}

}  // namespace

EventLogFileManager* EventLogFileManager::Get() {
    return gpEventLogFileManager;
}

bool EventLogFileManager::Exists() {
    return gpEventLogFileManager != nullptr;
}

void EventLogFileManager::Create() {
    if (gpEventLogFileManager == nullptr)
        gpEventLogFileManager = new EventLogFileManager();
}

void EventLogFileManager::Destroy() {
    delete gpEventLogFileManager;
    gpEventLogFileManager = nullptr;
}

EventLogFileManager::EventLogFileManager() = default;

EventLogFileManager::~EventLogFileManager() {
    // Whatever is pending is saved now, however recent the last save: a name left out would
    // never be deleted, and its upload would be made again at the next start.
    if (mbActive)
        SaveDeleteList(true);
    // SaveDeleteList takes mLock itself, so the lock is taken here only after that call has
    // returned.
    CriticalSectionGuard guard(mLock);
    mpListSet.reset();
    mPendingDeletes.clear();
}

void EventLogFileManager::Start(int32_t budget, const std::vector<String>& prefixes, const String& activeStoreName,
                                const Ptr<ResourceConcreteLocation>& location) {
    mBudget = budget;
    mpLocation = location != nullptr ? location : ResourceConcreteLocation::Find(Symbol(kFileManagerUserLocation));
    if (mpLocation == nullptr)
        return;
    for (const String& prefix : prefixes)
        mPrefixes.insert(prefix);
    // This is compared with whole file names in MakeRoom, hence the extension: "run" becomes
    // "run.estore".
    mActiveStoreName = activeStoreName + ".estore";

    CriticalSectionGuard guard(mLock);
    mpListSet = std::make_unique<PropertySet>();
    const Symbol listName(kFileManagerListFile);
    // The tests run in order: the file exists, it can be read, and it holds the key. A file that
    // reads well but lacks the key is replaced as well.
    if (!mpLocation->HasResource(listName) || !GameEngine::ReadPropertySetFile(*mpLocation, listName, mpListSet.get()) ||
        GetListedNames() == nullptr) {
        // Missing or unreadable: replaced by an empty list.
        mpListSet = std::make_unique<PropertySet>();
        mpListSet->SetKeyValue(Symbol(kFileManagerListKey), Set<String>());
        if (!WriteListFile()) {
            // Without a writable list the manager stays inactive. Names queued later remain in
            // mPendingDeletes.
            mpListSet.reset();
            return;
        }
    }
    mbActive = true;
}

Set<String>* EventLogFileManager::GetListedNames() {
    return mpListSet != nullptr ? mpListSet->GetKeyValue<Set<String>>(Symbol(kFileManagerListKey), true) : nullptr;
}

bool EventLogFileManager::WriteListFile() {
    return mpLocation != nullptr && mpListSet != nullptr &&
           GameEngine::WritePropertySetFile(*mpLocation, String(kFileManagerListFile), *mpListSet);
}

// Accepts "run_1.epage" but refuses "../run.estore" for its path and ".estore" for its leading
// dot. The comparison is case-sensitive, so "run.ESTORE" is refused too.
bool EventLogFileManager::IsManagedFileName(const String& fileName) const {
    const char* extension = FileManagerExtension(fileName);
    if (std::strcmp(extension, "estore") != 0 && std::strcmp(extension, "epage") != 0)
        return false;
    // Any base name registered for upload puts its files on the list, not only the prefixes
    // kept within the budget.
    return std::strpbrk(fileName.c_str(), "/\\:") == nullptr && fileName.c_str()[0] != '.';
}

void EventLogFileManager::DeleteListed() {
    if (!mbActive)
        return;
    {
        CriticalSectionGuard guard(mLock);
        if (Set<String>* listed = GetListedNames()) {
            for (const String& name : *listed) {
                if (IsManagedFileName(name))
                    mpLocation->DeleteResource(Symbol(name));  // a failed deletion is ignored
                else
                    ConsolePrintf("Event-log delete list: '%s' is not an event-log file, left alone\n", name.c_str());
            }
            // The list is emptied whatever happened to each name, so refused names and failed
            // deletions are not tried again unless they are queued anew.
            mpListSet->SetKeyValue(Symbol(kFileManagerListKey), Set<String>());
            WriteListFile();
        }
    }
    // The deletions above do not touch mTotal or mFileList, so both are rebuilt from what is left
    // in the folder.
    Scan();
}

void EventLogFileManager::AddFiles(const String& mask) {
    Set<String> names;
    mpLocation->GetResourceNameStrings(&names, &mask);
    for (const String& name : names) {
        ResourceFileInfo info;
        if (!mpLocation->GetResourceInfo(Symbol(name), &info))
            continue;
        // The size is capped at INT32_MAX so that a huge file cannot turn negative in the cast.
        const int32_t size = int32_t(std::min<uint64_t>(info.mSize, INT32_MAX));
        mTotal += size;
        mFileList.push_back({name, size});
    }
}

void EventLogFileManager::Scan() {
    if (!mbActive)
        return;
    mTotal = 0;
    mFileList.clear();
    for (const String& prefix : mPrefixes) {
        AddFiles(prefix + "*.estore");
        AddFiles(prefix + "*.epage");
    }
    // MakeRoom deletes from the front, so this order decides which files go first. It compares
    // bytes, not numbers: "run_10" sorts before "run_9".
    std::stable_sort(mFileList.begin(), mFileList.end(), [](const FileEntry& a, const FileEntry& b) {
        return std::strcmp(a.mName.c_str(), b.mName.c_str()) < 0;
    });
}

bool EventLogFileManager::MakeRoom(const String& fileName, int32_t bytes) {
    if (!mbActive)
        return false;
    // The sum is made in 64 bits so that it cannot overflow. With a budget of 1000, a total of 900
    // and 200 bytes wanted, 1100 does not fit; deleting a first file of 150 bytes leaves 750, and
    // 950 fits.
    auto fits = [&] { return int64_t(mBudget) >= int64_t(bytes) + mTotal; };
    for (size_t i = 0; i < mFileList.size() && !fits();) {
        const FileEntry& entry = mFileList[i];
        // A file that is protected or cannot be deleted is stepped over. After a deletion the
        // index stays, because erasing moves the next entry into its place. Files already deleted
        // stay deleted even when the result is false.
        if (entry.mName == fileName || entry.mName == mActiveStoreName || !mpLocation->DeleteResource(Symbol(entry.mName))) {
            ++i;
            continue;
        }
        // `entry` refers into the vector, so its size must be read before the erase.
        mTotal -= entry.mSize;
        mFileList.erase(mFileList.begin() + std::ptrdiff_t(i));
    }
    return fits();
}

bool EventLogFileManager::RecordFile(const String& fileName, int32_t bytes) {
    if (!mbActive)
        return false;
    auto found = std::find_if(mFileList.begin(), mFileList.end(),
                              [&](const FileEntry& entry) { return entry.mName == fileName; });
    if (found == mFileList.end()) {
        mTotal += bytes;
        mFileList.push_back({fileName, bytes});
        return true;
    }
    // Only the difference is added: a file going from 100 to 160 bytes raises a total of 500 to
    // 560. The entry then moves to the end, so until the next Scan the files written last are the
    // last to be deleted.
    mTotal += bytes - found->mSize;
    mFileList.erase(found);
    mFileList.push_back({fileName, bytes});
    return true;
}

bool EventLogFileManager::AddToDeleteList(const String& fileName) {
    CriticalSectionGuard guard(mLock);
    mPendingDeletes.insert(fileName);
    return true;
}

void EventLogFileManager::Update() {
    if (mbActive)
        SaveDeleteList(false);
}

void EventLogFileManager::SaveDeleteList(bool evenIfSavedRecently) {
    CriticalSectionGuard guard(mLock);
    const double now = FileManagerNowSeconds();
    if (mPendingDeletes.empty())
        return;
    // The first save never waits. After a save at second 100, one at 130 is still held back and
    // one just past 130 goes through.
    if (!evenIfSavedRecently && mbSavedOnce && now - mLastSaveSeconds <= kDeleteListSaveSeconds)
        return;
    mbSavedOnce = true;
    mLastSaveSeconds = now;
    Set<String>* listed = GetListedNames();
    if (listed == nullptr)
        return;
    // Pending names are merged with those already saved, so earlier entries survive and duplicates
    // collapse. From here the merged set in mpListSet holds them, which is why the pending set can
    // be cleared.
    Set<String> names = *listed;
    for (const String& name : mPendingDeletes)
        names.insert(name);
    mPendingDeletes.clear();
    mpListSet->SetKeyValue(Symbol(kFileManagerListKey), names);
    WriteListFile();
}
