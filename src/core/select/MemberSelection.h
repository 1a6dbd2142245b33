// Which entries a command works on, chosen by the names and patterns given
// on a command line, and the names they are written under, the way GNU tar
// chooses them, so that people's habits and scripts carry over:
//  - a member is taken literally (its trailing slashes dropped) and selects
//    the entry of that name and everything below it;
//  - with wildcards a member is a glob pattern: `*`, `?`, `[...]` (with `!`
//    or `^` for "none of"), `\` quoting the next character; `*` and `?`
//    match `/` too, and a pattern that matches a folder selects what is
//    below it;
//  - an exclude pattern is a glob too, and it matches the whole name or any
//    part of it that starts after a `/` ("sub" excludes "a/sub/x");
//  - leading parts of a name may be dropped; names left empty are skipped.
// Names are compared as stored in the archive, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ozlo {

// Whether Pattern matches Name, or matches the part of Name before one of
// its `/` (so a pattern naming a folder matches the entries below it).
bool GlobMatchesLeadingPart(std::string_view Pattern, std::string_view Name);

class TMemberSelection {
public:
    // Members: names (or patterns, with Wildcards) to take; none takes every
    // entry. Excludes: patterns of entries to leave out.
    TMemberSelection(std::vector<std::string> Members, bool Wildcards, std::vector<std::string> Excludes);

    // Whether the entry named Name is taken; remembers which members matched.
    bool Takes(std::string_view Name);
    // The members, as given, that matched no entry so far.
    std::vector<std::string> Unmatched() const;

private:
    bool Excluded(std::string_view Name) const;
    bool MemberMatches(const std::string& Member, std::string_view Name) const;

    struct TMember {
        std::string Given;    // as on the command line
        std::string Pattern;  // what is compared
        bool Matched = false;
    };
    std::vector<TMember> members_;
    bool wildcards_;
    std::vector<std::string> excludes_;
};

// Name without its first Count parts (leading slashes are not a part; runs
// of slashes separate two parts): "a/b/c" less 1 is "b/c". Empty when the
// name has no more than Count parts.
std::string StripLeadingParts(std::string_view Name, int Count);

}  // namespace ozlo
