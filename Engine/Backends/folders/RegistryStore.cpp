#include "folders/RegistryStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "folders/AtomicFileWrite.h"
#include "folders/UserFolders.h"

namespace {

// The most bytes a store file may have; a larger one is damaged.
constexpr size_t kMaxFileSize = 1 << 20;

struct Value {
    std::string mKey;
    std::string mName;
    std::string mValue;
};
// Keyed by the folded key path and value name.
using Values = std::map<std::string, Value>;

std::string Fold(const std::string& key, const std::string& name) {
    std::string folded = key + '\t' + name;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return folded;
}

std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// False for an escape this form does not write.
bool Unescape(const std::string& text, std::string* pOut) {
    pOut->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *pOut += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\': *pOut += '\\'; break;
        case 't': *pOut += '\t'; break;
        case 'n': *pOut += '\n'; break;
        case 'r': *pOut += '\r'; break;
        default: return false;
        }
    }
    return true;
}

// One "<key>\t<name>\t<value>" line.
bool ParseLine(const std::string& line, Value* pOut) {
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos || line.find('\t', second + 1) != std::string::npos || line.find('\r') != std::string::npos)
        return false;
    return Unescape(line.substr(0, first), &pOut->mKey) &&
           Unescape(line.substr(first + 1, second - first - 1), &pOut->mName) &&
           Unescape(line.substr(second + 1), &pOut->mValue) && !pOut->mName.empty();
}

// The whole text as values; false when it is not the store's form (a missing final line
// feed means a cut file).
bool Parse(const std::string& text, Values* pOut) {
    const std::string header = std::string(RegistryStore::kHeader) + '\n';
    if (text.size() < header.size() || text.compare(0, header.size(), header) != 0 || text.back() != '\n')
        return false;
    for (size_t start = header.size(); start < text.size();) {
        const size_t end = text.find('\n', start);
        Value value;
        if (!ParseLine(text.substr(start, end - start), &value))
            return false;
        (*pOut)[Fold(value.mKey, value.mName)] = std::move(value);
        start = end + 1;
    }
    return true;
}

std::string Format(const Values& values) {
    std::string text = std::string(RegistryStore::kHeader) + '\n';
    for (const auto& [folded, value] : values)
        text += Escape(value.mKey) + '\t' + Escape(value.mName) + '\t' + Escape(value.mValue) + '\n';
    return text;
}

// The file's bytes; false with errno ENOENT when it does not exist.
bool ReadFile(const std::string& path, std::string* pOut) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    pOut->clear();
    char buffer[4096];
    bool ok = true;
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        pOut->append(buffer, size_t(got));
        if (pOut->size() > kMaxFileSize)
            break;
    }
    close(descriptor);
    return ok;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

size_t RegistryStore::CountCharacters(const std::string& text) {
    size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string RegistryStore::CutToCharacters(const std::string& text, size_t maxCharacters) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (count++ == maxCharacters)
            return text.substr(0, i);
    }
    return text;
}

// Reads the file into `pOutText`. A damaged file is moved aside and reported; *pOutDamaged
// tells the caller to treat the store as empty.
bool RegistryStore::ReadEntries(std::string* pOutText, bool* pOutDamaged) {
    *pOutDamaged = false;
    // A write killed half-way leaves its temporary file; the next use of the store removes it.
    RemoveStaleTemporaries(mPath, kStaleTemporarySeconds);
    if (!ReadFile(mPath, pOutText)) {
        if (errno != ENOENT)
            mProblem = "cannot read the registry store '" + mPath + "': " + std::strerror(errno);
        return false;
    }
    Values values;
    if (pOutText->size() <= kMaxFileSize && Parse(*pOutText, &values))
        return true;
    *pOutDamaged = true;
    const std::string damaged = mPath + ".damaged";
    if (std::rename(mPath.c_str(), damaged.c_str()) == 0)
        mProblem = "the registry store '" + mPath + "' is damaged; it was moved to '" + damaged + "' and its values are not used";
    else
        mProblem = "the registry store '" + mPath + "' is damaged and its values are not used";
    return false;
}

bool RegistryStore::GetString(const std::string& key, const std::string& name, std::string* pOut) {
    mProblem.clear();
    std::string text;
    bool damaged = false;
    Values values;
    if (pOut == nullptr || !ReadEntries(&text, &damaged) || !Parse(text, &values))
        return false;
    const auto found = values.find(Fold(key, name));
    if (found == values.end() || CountCharacters(found->second.mValue) > kMaxReadCharacters)
        return false;
    *pOut = found->second.mValue;
    return true;
}

bool RegistryStore::SetString(const std::string& key, const std::string& name, const std::string& value) {
    mProblem.clear();
    if (name.empty())
        return false;
    std::string text;
    bool damaged = false;
    Values values;
    if (ReadEntries(&text, &damaged))
        Parse(text, &values);
    else if (!damaged && !mProblem.empty())
        return false;  // an unreadable file is not replaced by one without its values
    const std::string problemBefore = mProblem;
    values[Fold(key, name)] = Value{key, name, CutToCharacters(value, kMaxWriteCharacters)};
    const std::string formatted = Format(values);
    std::string error;
    if (!CreatePrivateFolder(FolderOf(mPath)) ||
        !WriteFileAtomically(mPath, formatted.data(), formatted.size(), 0600, &error)) {
        mProblem = error.empty() ? "cannot create the folder of the registry store '" + mPath + "'" : error;
        return false;
    }
    mProblem = problemBefore;
    return true;
}
