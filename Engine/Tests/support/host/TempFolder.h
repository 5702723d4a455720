#pragma once
// A fresh folder for one test, removed with everything in it when the object goes.
#include <string>

class TempFolder {
public:
    // Makes "<TMPDIR or /tmp>/playhost-<tag>-XXXXXX"; IsValid() is false when that fails.
    explicit TempFolder(const char* tag);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool IsValid() const { return !mPath.empty(); }
    const std::string& GetPath() const { return mPath; }
    // The path of `name` inside the folder.
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};
