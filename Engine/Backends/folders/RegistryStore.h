#pragma once
// The maker's registry values: texts under a key path and a value name, kept in one small
// text file of the user's (in place of the system registry under the maker's key).
//
// The file is read at every query and written whole at every change, through a temporary
// file that is flushed and renamed over it, with permissions for the user alone (0600). Its
// lines are
//
//     Playhost registry 1
//     <key>\t<value name>\t<value>
//
// with '\\', tab, line feed and carriage return written as \\, \t, \n and \r. Key paths and
// value names compare without regard to ASCII case, as the registry's do. A file that does
// not read as this form is damaged: it is moved aside to "<file>.damaged", reported through
// GetProblem and read as empty, so the next write starts a sound file and the old values
// stay for the user to look at.
#include <cstddef>
#include <string>

class RegistryStore {
public:
    // The most characters of a value that a write keeps; longer values are cut there (never
    // inside a character).
    static constexpr size_t kMaxWriteCharacters = 263;
    // The most characters a read accepts; a longer stored value fails the read.
    static constexpr size_t kMaxReadCharacters = 511;
    static constexpr const char* kHeader = "Playhost registry 1";
    // A temporary file of a write older than this is left from a write that was killed.
    static constexpr int kStaleTemporarySeconds = 60;

    // A store over the file `path` (made at the first write, with its folder).
    explicit RegistryStore(std::string path) : mPath(std::move(path)) {}

    // Stores `value` (cut to kMaxWriteCharacters) under `key` and `name`. False when the file
    // cannot be written (see GetProblem); the old file stays then.
    bool SetString(const std::string& key, const std::string& name, const std::string& value);
    // The value under `key` and `name`. False, *pOut untouched, when there is none, the file
    // is missing or damaged, or the value is longer than kMaxReadCharacters.
    bool GetString(const std::string& key, const std::string& name, std::string* pOut);

    // What went wrong in the last call (a damaged file moved aside, a failed write); empty
    // when nothing did. The caller reports it.
    const std::string& GetProblem() const { return mProblem; }
    const std::string& GetPath() const { return mPath; }

    // `text` cut to at most `maxCharacters` UTF-8 characters.
    static std::string CutToCharacters(const std::string& text, size_t maxCharacters);
    static size_t CountCharacters(const std::string& text);

private:
    bool ReadEntries(std::string* pOutText, bool* pOutDamaged);

    std::string mPath;
    std::string mProblem;
};
