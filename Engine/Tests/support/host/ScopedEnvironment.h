#pragma once
// Sets or unsets environment variables for one test and restores every one it touched when
// it goes:
//
//     ScopedEnvironment environment;
//     environment.Set("HOME", home.GetPath());
//     environment.Unset("XDG_DATA_HOME");
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/host/TempFolder.h"

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
            if (it->mbWasSet)
                setenv(it->mName.c_str(), it->mValue.c_str(), 1);
            else
                unsetenv(it->mName.c_str());
        }
    }

    void Set(const char* name, const std::string& value) {
        Save(name);
        setenv(name, value.c_str(), 1);
    }
    void Unset(const char* name) {
        Save(name);
        unsetenv(name);
    }

private:
    struct Saved {
        std::string mName;
        std::string mValue;
        bool mbWasSet = false;
    };
    void Save(const char* name) {
        const char* value = std::getenv(name);
        mSaved.push_back(Saved{name, value != nullptr ? value : "", value != nullptr});
    }

    std::vector<Saved> mSaved;
};

// A temporary home folder with every XDG base variable unset, so that the user's folders of
// a test lie under it (and never in the real user's).
class ScopedUserHome {
public:
    ScopedUserHome() : mFolder("home") {
        mEnvironment.Set("HOME", mFolder.GetPath());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR"})
            mEnvironment.Unset(name);
    }
    const std::string& GetPath() const { return mFolder.GetPath(); }
    ScopedEnvironment& GetEnvironment() { return mEnvironment; }

private:
    TempFolder mFolder;
    ScopedEnvironment mEnvironment;
};
