// Checking an archive: every entry's header and data read from start to end,
// nothing written, and every problem met kept with its position.
#pragma once

#include "text/FormatText.h"
#include "tar/TarReader.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ozlo {

struct TCheckProblem {
    int64_t Position = 0;  // where in the archive (the tar inside a compressed file)
    std::string Text;
    bool operator==(const TCheckProblem&) const = default;
};

class TArchiveCheck : private TTarPrompts {
public:
    // Now and then during the check: where it stands; false stops it.
    using TProgress = std::function<bool(int64_t Position, int64_t Total)>;

    // Borrows Archive, rewound, for the check's life.
    TArchiveCheck(TTarArchive& Archive, const TFormatSettings& Settings);
    ~TArchiveCheck() override;
    TArchiveCheck(const TArchiveCheck&) = delete;
    TArchiveCheck& operator=(const TArchiveCheck&) = delete;

    // Reads the archive to its end. A damaged header is skipped (and kept as
    // a problem) whenever a header follows it, so one check finds every
    // problem; an error of the stream ends the check and is kept too.
    void Run(const TProgress& Progress = {});

    // A problem found outside the walk (damaged compressed data).
    void AddProblem(int64_t Position, std::string Text);

    int64_t Entries() const { return entries_; }
    int64_t DataBytes() const { return dataBytes_; }
    bool Stopped() const { return stopped_; }
    const std::vector<TCheckProblem>& Problems() const { return problems_; }
    // "12 entries read, 3.00 kB of data: no problems found." or the count
    // of problems, then one line per problem: "position 1024: ...".
    std::string Summary() const;

private:
    bool Ask(const TCorruptHeaderQuery& Query) override;
    void Tell(const TSizeAdjustedNotice& Notice) override;
    void Walk();
    void ReportProgress(bool now);
    int64_t Position();

    TTarArchive& archive_;
    TFormatSettings settings_;
    TTarPrompts* formerPrompts_;
    TProgress progress_;
    std::chrono::steady_clock::time_point lastProgress_{};
    int64_t entries_ = 0, dataBytes_ = 0;
    bool stopped_ = false;
    std::vector<TCheckProblem> problems_;
};

}  // namespace ozlo
