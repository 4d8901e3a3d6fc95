#include "platform/file_names.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ascii.hpp"
#include "platform/dos_errors.hpp"
#include "platform/system_calls.hpp"

namespace zentar::platform {

namespace {

std::vector<std::string> splitComponents(std::string_view name) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : name) {
        if (c == '/' || c == '\\') {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

std::string joinPath(const std::string& dir, const std::string& entry) {
    if (dir.empty()) return entry;
    if (dir.back() == '/') return dir + entry;
    return dir + "/" + entry;
}

// A directory's entries by their upper-case spelling, with the identity and
// change time of the directory they were read from.
struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    std::unordered_map<std::string, std::vector<std::string>> byUpperName;
};

// Listings kept between lookups, so that resolving a name costs one stat of
// each directory on its way rather than a read of each. Any entry made, removed
// or renamed in a directory moves its change time, and a listing is kept only
// when it was read after the last change time the directory could still repeat,
// so a kept listing is always the directory's present one.
struct ListingCache {
    std::mutex guard;
    std::unordered_map<std::string, Listing> byPath;
};

ListingCache& listingCache() {
    static ListingCache cache;
    return cache;
}

constexpr std::size_t kMostListings = 64;

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// True when a listing read from a directory last changed at `changed`, begun at
// `readFrom`, will see any later change as a new change time. File systems that
// keep whole seconds (or two) may give a later change the same time: for them
// the listing must be two seconds younger than the change.
bool changeTimeCannotRepeat(const timespec& changed, const timespec& readFrom) {
    timespec limit = changed;
    if (changed.tv_nsec == 0) limit.tv_sec += 2;
    return before(limit, readFrom);
}

// Reads `dir` whole. False when it cannot be listed.
bool readListing(const std::string& dir, Listing& listing) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    while (const dirent* e = readdir(d))
        listing.byUpperName[upperAscii(e->d_name)].emplace_back(e->d_name);
    closedir(d);
    return true;
}

// Names in `dir` equal to `wanted` but for letter case, from a kept listing
// while `info` (the directory's stat) shows it unchanged. False when the
// directory cannot be listed.
bool entriesMatching(const std::string& dir, const struct stat& info, const std::string& wanted,
                     std::vector<std::string>& matches) {
    ListingCache& cache = listingCache();
    const std::string key = dir.empty() ? "." : dir;
    const std::string upper = upperAscii(wanted);
    const auto take = [&](const Listing& listing) {
        if (const auto found = listing.byUpperName.find(upper); found != listing.byUpperName.end())
            matches = found->second;
    };
    {
        const std::lock_guard hold(cache.guard);
        if (const auto kept = cache.byPath.find(key); kept != cache.byPath.end()) {
            const Listing& listing = kept->second;
            if (listing.device == info.st_dev && listing.inode == info.st_ino &&
                sameTime(listing.changed, info.st_ctim)) {
                take(listing);
                return true;
            }
            cache.byPath.erase(kept);
        }
    }
    timespec readFrom{};
    clock_gettime(CLOCK_REALTIME_COARSE, &readFrom);
    Listing listing;
    if (!readListing(dir, listing)) return false;
    take(listing);
    struct stat after {};
    if (retryOnInterrupt([&] { return systemCalls().stat(key.c_str(), &after); }) != 0) return true;
    if (after.st_dev != info.st_dev || after.st_ino != info.st_ino ||
        !sameTime(after.st_ctim, info.st_ctim) || !changeTimeCannotRepeat(info.st_ctim, readFrom))
        return true;
    listing.device = info.st_dev;
    listing.inode = info.st_ino;
    listing.changed = info.st_ctim;
    const std::lock_guard hold(cache.guard);
    if (cache.byPath.size() >= kMostListings) cache.byPath.clear();
    cache.byPath[key] = std::move(listing);
    return true;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    const int rc = retryOnInterrupt([&] { return systemCalls().stat(path.c_str(), &info); });
    return rc == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    const int rc = retryOnInterrupt([&] { return systemCalls().stat(path.c_str(), &info); });
    return rc == 0 && S_ISREG(info.st_mode);
}

bool entryExists(const std::string& path) {
    struct stat info {};
    return retryOnInterrupt([&] { return systemCalls().stat(path.c_str(), &info); }) == 0;
}

bool matchPart(std::string_view pattern, std::string_view part) {
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] == '*') return true;
        if (k >= part.size()) {
            if (pattern[k] != '?') return false;
            continue;
        }
        if (pattern[k] != '?' && asciiUpper(pattern[k]) != asciiUpper(part[k])) return false;
    }
    return part.size() <= pattern.size();
}

void splitExtension(std::string_view name, std::string_view& base, std::string_view& ext) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        base = name;
        ext = {};
    } else {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
}

}  // namespace

bool isDirectoryName(std::string_view name) {
    const ResolvedName resolved = resolveDosName(name);
    return resolved.status.ok() && isDirectory(resolved.path);
}

ResolvedName resolveDosName(std::string_view name) {
    ResolvedName result;
    const std::vector<std::string> parts = splitComponents(name);
    if (parts.empty()) {
        result.status = Status::dosFailure(kDosPathNotFound);
        return result;
    }
    std::string path = (name.front() == '/' || name.front() == '\\') ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool last = i + 1 == parts.size();
        // The directory the part is looked up in: the one stat that both checks
        // it is a directory and tells whether its kept listing still holds.
        struct stat dirInfo {};
        const bool dirKnown =
            retryOnInterrupt([&] {
                return systemCalls().stat(path.empty() ? "." : path.c_str(), &dirInfo);
            }) == 0 &&
            S_ISDIR(dirInfo.st_mode);
        if (i > 0 && !dirKnown) {
            result.path = path;
            result.status = Status::dosFailure(kDosPathNotFound);
            return result;
        }
        std::vector<std::string> matches;
        if (part == "." || part == "..") {
            matches.push_back(part);
        } else if (!dirKnown || !entriesMatching(path, dirInfo, part, matches)) {
            // Not listable: only the name's own spelling can be tried.
            if (entryExists(joinPath(path, part))) matches.push_back(part);
        }
        if (matches.size() > 1) {
            result.path = joinPath(path, part);
            result.status = Status::dosFailure(
                kDosAccessDenied,
                "Two files differ only in letter case: " + joinPath(path, matches[0]) + " and " +
                    joinPath(path, matches[1]));
            return result;
        }
        if (matches.empty()) {
            result.path = joinPath(path, upperAscii(part));
            result.status = Status::dosFailure(last ? kDosFileNotFound : kDosPathNotFound);
            return result;
        }
        path = joinPath(path, matches.front());
    }
    result.path = path;
    return result;
}

void forgetDirectoryListings() {
    ListingCache& cache = listingCache();
    const std::lock_guard hold(cache.guard);
    cache.byPath.clear();
}

bool dosWildcardMatch(std::string_view pattern, std::string_view name) {
    std::string_view patternBase, patternExt, nameBase, nameExt;
    splitExtension(pattern, patternBase, patternExt);
    splitExtension(name, nameBase, nameExt);
    return matchPart(patternBase, nameBase) && matchPart(patternExt, nameExt);
}

Status findFirstNormalFile(std::string_view pattern, std::string* found) {
    std::string_view dirPart;
    std::string_view filePattern = pattern;
    if (const std::size_t cut = pattern.find_last_of("/\\"); cut != std::string_view::npos) {
        dirPart = pattern.substr(0, cut + 1);
        filePattern = pattern.substr(cut + 1);
    }
    if (filePattern.empty()) return Status::dosFailure(kDosFileNotFound);
    std::string dir;
    if (!dirPart.empty()) {
        const bool absolute = dirPart.front() == '/' || dirPart.front() == '\\';
        if (splitComponents(dirPart).empty()) {
            dir = absolute ? "/" : "";
        } else {
            ResolvedName resolved = resolveDosName(dirPart);
            if (!resolved.status.ok() || !isDirectory(resolved.path))
                return Status::dosFailure(kDosPathNotFound);
            dir = resolved.path;
        }
    }
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return Status::dosFailure(errno == EACCES ? kDosFileNotFound : kDosPathNotFound);
    Status result = Status::dosFailure(kDosFileNotFound);
    while (const dirent* e = readdir(d)) {
        const std::string_view entry = e->d_name;
        if (entry.empty() || entry.front() == '.') continue;
        if (!dosWildcardMatch(filePattern, entry)) continue;
        if (!isRegularFile(joinPath(dir, std::string(entry)))) continue;
        if (found) *found = std::string(entry);
        result = {};
        break;
    }
    closedir(d);
    return result;
}

}  // namespace zentar::platform
