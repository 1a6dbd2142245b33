#include "select/MemberSelection.h"

#include <utility>

namespace ozlo {

namespace {

// Matches the bracket expression starting at Pattern[p] ('[') against c.
// Returns the position after the expression, or npos when it does not
// match; an expression without its closing ']' is an ordinary '['.
size_t MatchBracket(std::string_view Pattern, size_t p, char c, bool& isBracket)
{
    size_t i = p + 1;
    bool negate = false;
    if (i < Pattern.size() && (Pattern[i] == '!' || Pattern[i] == '^')) {
        negate = true;
        ++i;
    }
    bool found = false;
    for (bool first = true; i < Pattern.size() && (first || Pattern[i] != ']'); first = false) {
        char low = Pattern[i];
        if (low == '\\' && i + 1 < Pattern.size())
            low = Pattern[++i];
        ++i;
        char high = low;
        if (i + 1 < Pattern.size() && Pattern[i] == '-' && Pattern[i + 1] != ']') {
            high = Pattern[i + 1];
            if (high == '\\' && i + 2 < Pattern.size())
                high = Pattern[++i + 1];
            i += 2;
        }
        const auto u = static_cast<unsigned char>(c);
        if (static_cast<unsigned char>(low) <= u && u <= static_cast<unsigned char>(high))
            found = true;
    }
    isBracket = i < Pattern.size();
    if (!isBracket)
        return std::string_view::npos;
    return found != negate ? i + 1 : std::string_view::npos;
}

// Whether the pattern character at p matches c; p moves past it.
bool MatchOne(std::string_view Pattern, size_t& p, char c)
{
    const char pc = Pattern[p];
    if (pc == '?') {
        ++p;
        return true;
    }
    if (pc == '[') {
        bool isBracket = false;
        const size_t next = MatchBracket(Pattern, p, c, isBracket);
        if (isBracket) {
            if (next == std::string_view::npos)
                return false;
            p = next;
            return true;
        }
    }
    if (pc == '\\' && p + 1 < Pattern.size())
        ++p;
    return Pattern[p++] == c;
}

}  // namespace

bool GlobMatchesLeadingPart(std::string_view Pattern, std::string_view Name)
{
    // The usual walk with one point to go back to: the last '*' met. A
    // later '*' can take whatever an earlier one could, so going back
    // further is never needed.
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    for (;;) {
        if (p < Pattern.size() && Pattern[p] == '*') {
            while (p < Pattern.size() && Pattern[p] == '*')
                ++p;
            starP = p;
            starN = n;
            continue;
        }
        if (p == Pattern.size() && (n == Name.size() || Name[n] == '/'))
            return true;
        if (p < Pattern.size() && n < Name.size()) {
            size_t next = p;
            if (MatchOne(Pattern, next, Name[n])) {
                p = next;
                ++n;
                continue;
            }
        }
        if (starP == std::string_view::npos || starN >= Name.size())
            return false;
        p = starP;
        n = ++starN;
    }
}

std::string StripLeadingParts(std::string_view Name, int Count)
{
    size_t i = 0;
    for (int part = 0; part < Count; ++part) {
        while (i < Name.size() && Name[i] == '/')
            ++i;
        if (i == Name.size())
            return {};
        while (i < Name.size() && Name[i] != '/')
            ++i;
    }
    while (i < Name.size() && Name[i] == '/')
        ++i;
    return std::string(Name.substr(i));
}

TMemberSelection::TMemberSelection(std::vector<std::string> Members, bool Wildcards, std::vector<std::string> Excludes)
    : wildcards_(Wildcards), excludes_(std::move(Excludes))
{
    for (std::string& given : Members) {
        TMember m;
        m.Pattern = given;
        while (m.Pattern.size() > 1 && m.Pattern.back() == '/')
            m.Pattern.pop_back();
        m.Given = std::move(given);
        members_.push_back(std::move(m));
    }
}

bool TMemberSelection::MemberMatches(const std::string& Member, std::string_view Name) const
{
    if (wildcards_)
        return GlobMatchesLeadingPart(Member, Name);
    return Name.substr(0, Member.size()) == Member && (Name.size() == Member.size() || Name[Member.size()] == '/');
}

bool TMemberSelection::Excluded(std::string_view Name) const
{
    for (const std::string& pattern : excludes_) {
        // The whole name, then every part of it after a '/'.
        for (size_t start = 0; start < Name.size(); ++start) {
            if (GlobMatchesLeadingPart(pattern, Name.substr(start)))
                return true;
            start = Name.find('/', start);
            if (start == std::string_view::npos)
                break;
        }
    }
    return false;
}

bool TMemberSelection::Takes(std::string_view Name)
{
    // A folder's name is compared without the slashes it may end with.
    while (Name.size() > 1 && Name.back() == '/')
        Name.remove_suffix(1);
    if (Excluded(Name))
        return false;
    if (members_.empty())
        return true;
    bool taken = false;
    for (TMember& m : members_) {
        if (MemberMatches(m.Pattern, Name)) {
            m.Matched = true;
            taken = true;
        }
    }
    return taken;
}

std::vector<std::string> TMemberSelection::Unmatched() const
{
    std::vector<std::string> names;
    for (const TMember& m : members_)
        if (!m.Matched)
            names.push_back(m.Given);
    return names;
}

}  // namespace ozlo
