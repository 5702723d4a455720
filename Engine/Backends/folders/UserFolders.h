#pragma once
// The user's folders on this system, after the XDG base-directory rules: the data home holds
// the maker's folder with one folder per game (saves, preferences, logs), the config home
// holds the maker's registry store. Stands in for the documents folder and the registry of the
// original platform.
//
// Every path is absolute, '/'-separated and ends in '/'. A variable that is unset, empty or
// relative is ignored, as the rules ask; the home folder then gives the default.
#include <string>

// The maker's folder name under the data and config homes.
constexpr const char* kMakerFolderName = "Kelvane Games";

// $HOME when it is absolute, else the home folder of the password database. False when
// neither gives one.
bool GetHomeFolder(std::string* pOut);
// $XDG_DATA_HOME, else ~/.local/share/.
bool GetUserDataHome(std::string* pOut);
// $XDG_CONFIG_HOME, else ~/.config/.
bool GetUserConfigHome(std::string* pOut);
// $XDG_CACHE_HOME, else ~/.cache/.
bool GetUserCacheHome(std::string* pOut);
// $XDG_DOCUMENTS_DIR, else ~/Documents/.
bool GetUserDocumentsFolder(std::string* pOut);

// Creates `path` and its missing parents; the folders it makes are private to the user (0700).
// True when the folder exists afterwards.
bool CreatePrivateFolder(const std::string& path);

// Whether `name` can stand as one component of a path: not empty, not "." or "..", no '/',
// '\\' or control character.
bool IsSinglePathComponent(const std::string& name);
