#pragma once
// File names as the program spells them, mapped onto a Linux directory tree.
// `\` and `/` both separate directories. Each component is matched without regard
// to the letter case of a to z, so "players.dat" on disk is PLAYERS.DAT; a file
// that does not exist yet is created in upper case, the program's one spelling.
// Two entries of one directory that differ only in letter case are an error, never
// a guess. A directory that cannot be listed is taken at the name's own spelling.

#include <string>
#include <string_view>

#include "platform/status.hpp"

namespace zentar::platform {

struct ResolvedName {
    // The Linux path. When the status is kDosFileNotFound it is where the file
    // would be created (the last component in upper case).
    std::string path;
    // Ok when the path names an existing entry; kDosFileNotFound when only the
    // last component is missing; kDosPathNotFound when a directory on the way is
    // missing or is not a directory (or the name is empty); kDosAccessDenied
    // when a component is ambiguous, with one line for the sysop naming both
    // entries.
    Status status;
};

ResolvedName resolveDosName(std::string_view name);

// Drops the directory listings kept between lookups. They are always checked
// against the directory before use; this is for tests that count system calls.
void forgetDirectoryListings();

// `name`, resolved as above, is an existing directory.
bool isDirectoryName(std::string_view name);

// DOS find-first matching of one file name against a pattern: name and extension
// (after the last dot) are matched separately; `?` matches any one character or
// nothing at the end of the part; `*` matches the rest of its part. So "*.*"
// matches every name, "*" only names without an extension, "A?.TXT" also A.TXT.
// Letter case does not matter.
bool dosWildcardMatch(std::string_view pattern, std::string_view name);

// Looks for a normal file (a regular file whose name does not start with a dot;
// no directories, devices or hidden files) that matches the last component of
// `pattern` in the directory its other components name. Ok when one is found (its
// name in `*found` when given), kDosFileNotFound when none matches,
// kDosPathNotFound when the directory does not exist.
[[nodiscard]] Status findFirstNormalFile(std::string_view pattern, std::string* found = nullptr);

}  // namespace zentar::platform
