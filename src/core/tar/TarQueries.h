// The questions and notices the reader and the extraction run put to the
// user, as data. Each front end answers them and shows them; QueryText gives
// the words both front ends use.
#pragma once

#include "text/FormatText.h"

#include <cstdint>
#include <string>

namespace ozlo {

enum TQueryKind { qkCorruptHeader, qkSizeAdjusted, qkOverwrite, qkRetry };

// A header failed the plausibility tests: skip to the next header found
// further on (Yes), or end the walk (No)? Position is where the walk stands,
// just after the rejected block.
struct TCorruptHeaderQuery {
    static constexpr TQueryKind Kind = qkCorruptHeader;
    std::string Name;
    int64_t Position = 0;
    bool operator==(const TCorruptHeaderQuery&) const = default;
};

// A notice: the entry's size field had wrapped at 2^36 bytes and its true
// size was found further on.
struct TSizeAdjustedNotice {
    static constexpr TQueryKind Kind = qkSizeAdjusted;
    std::string Name;
    int64_t OldSize = 0, NewSize = 0;
    bool operator==(const TSizeAdjustedNotice&) const = default;
};

// The destination folder exists: write into it (OK) or not (Cancel)?
struct TOverwriteQuery {
    static constexpr TQueryKind Kind = qkOverwrite;
    std::string Folder;
    bool operator==(const TOverwriteQuery&) const = default;
};

// Writing an entry failed: end the run (Cancel), try again (Retry), or go
// on without it (Skip)?
enum TErrorAnswer { eaCancel, eaRetry, eaSkip };
struct TRetryQuery {
    static constexpr TQueryKind Kind = qkRetry;
    std::string Error;
    bool operator==(const TRetryQuery&) const = default;
};

// The words the user reads.
std::string QueryText(const TCorruptHeaderQuery& Query);
std::string QueryText(const TSizeAdjustedNotice& Notice, const TFormatSettings& Settings);
std::string QueryText(const TOverwriteQuery& Query);
std::string QueryText(const TRetryQuery& Query);

}  // namespace ozlo
