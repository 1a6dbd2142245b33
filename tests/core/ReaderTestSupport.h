// Helpers for the reader's tests: streams that record or fail their reads,
// scripted answers to the recovery's questions, and short walks.
#pragma once

#include "TarFixture.h"
#include "tar/TarReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ozlo::test {

// A stream over bytes in memory. Writes overwrite or extend the bytes.
class TMemoryStream : public TStream {
public:
    explicit TMemoryStream(Bytes data = {}) : data_(std::move(data)) {}
    int64_t Read(void* buffer, int64_t count) override
    {
        if (count <= 0 || pos_ < 0 || pos_ >= Size())
            return 0;
        const int64_t n = std::min(count, Size() - pos_);
        std::memcpy(buffer, data_.data() + pos_, static_cast<size_t>(n));
        pos_ += n;
        return n;
    }
    int64_t Write(const void* buffer, int64_t count) override
    {
        if (count <= 0 || pos_ < 0)
            return 0;
        if (pos_ + count > Size())
            data_.resize(static_cast<size_t>(pos_ + count));
        std::memcpy(data_.data() + pos_, buffer, static_cast<size_t>(count));
        pos_ += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override
    {
        switch (origin) {
        case TSeekOrigin::soBeginning: pos_ = offset; break;
        case TSeekOrigin::soCurrent: pos_ += offset; break;
        case TSeekOrigin::soEnd: pos_ = Size() + offset; break;
        }
        return pos_;
    }
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    const Bytes& Data() const { return data_; }

private:
    Bytes data_;
    int64_t pos_ = 0;
};

// One read as a probe stream saw it.
struct ReadCall {
    int64_t position;
    int64_t asked;
    int64_t delivered;
};

// Passes everything to another stream and records the reads and writes.
// Bytes at or past FailFrom cannot be read (a damaged medium); writes stop
// taking bytes past WriteLimit (a full disk).
class TProbeStream : public TStream {
public:
    explicit TProbeStream(TStream& inner) : inner_(inner) {}
    int64_t Read(void* buffer, int64_t count) override
    {
        const int64_t pos = inner_.Position();
        int64_t asked = count;
        if (pos + count > FailFrom)
            count = std::max<int64_t>(0, FailFrom - pos);
        const int64_t n = inner_.Read(buffer, count);
        Reads.push_back({pos, asked, n});
        return n;
    }
    int64_t Write(const void* buffer, int64_t count) override
    {
        const int64_t pos = inner_.Position();
        if (pos + count > WriteLimit)
            count = std::max<int64_t>(0, WriteLimit - pos);
        const int64_t n = inner_.Write(buffer, count);
        Writes.push_back(n);
        return n;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return inner_.Seek(offset, origin); }
    int64_t Size() override { return inner_.Size(); }

    int64_t FailFrom = std::numeric_limits<int64_t>::max();
    int64_t WriteLimit = std::numeric_limits<int64_t>::max();
    std::vector<ReadCall> Reads;
    std::vector<int64_t> Writes;

private:
    TStream& inner_;
};

using Queries = std::vector<TCorruptHeaderQuery>;
using Notices = std::vector<TSizeAdjustedNotice>;

// Answers the recovery's questions from a script and keeps what was asked
// and told.
class TScriptedPrompts : public TTarPrompts {
public:
    TScriptedPrompts() = default;
    TScriptedPrompts(std::vector<bool> answers, bool otherwise = false)
        : Answers(std::move(answers)), Otherwise(otherwise)
    {
    }
    bool Ask(const TCorruptHeaderQuery& query) override
    {
        Questions.push_back(query);
        const size_t i = Questions.size() - 1;
        return i < Answers.size() ? Answers[i] : Otherwise;
    }
    void Tell(const TSizeAdjustedNotice& notice) override { Messages.push_back(notice); }

    std::vector<bool> Answers;  // one per question, in order
    bool Otherwise = false;     // the answer once the script has run out
    Queries Questions;
    Notices Messages;
};

// A header block as the reader's routines take it.
inline TTarBlock BlockOf(const Bytes& bytes)
{
    TTarBlock block{};
    std::memcpy(block.data(), bytes.data(), std::min(bytes.size(), block.size()));
    return block;
}

// A meta entry (a GNU long name or link, a pax header): a header of the
// given type and its data.
inline Bytes Meta(char type, const Bytes& data, const std::string& name = "././@LongLink")
{
    return Header(name, static_cast<int64_t>(data.size()), type) + Padded(data);
}

// The question the reader asks when a header is corrupt.
inline TCorruptHeaderQuery Question(const std::string& name, int64_t pos)
{
    return {name, pos};
}

// Name and size of an entry, as a listing shows them.
using NameSize = std::pair<std::string, int64_t>;

// The archive over bytes in memory, with scripted answers: the set-up most
// reader tests share.
struct TMemoryReader {
    explicit TMemoryReader(const Bytes& data, std::vector<bool> answers = {}, bool otherwise = false)
        : stream(data), prompts(std::move(answers), otherwise), archive(&stream, false)
    {
        archive.SetPrompts(&prompts);
    }
    // The next entry into entry; true when there was one.
    bool Next() { return archive.ReadNextEntry(entry); }

    TMemoryStream stream;
    TScriptedPrompts prompts;
    TTarArchive archive;
    TTarDirRec entry;
};

// Walks the archive from its start; at most limit entries.
inline std::vector<NameSize> ListAll(TTarArchive& archive, int limit = 100000)
{
    std::vector<NameSize> out;
    archive.Rewind();
    TTarDirRec entry;
    while (static_cast<int>(out.size()) < limit && archive.ReadNextEntry(entry))
        out.emplace_back(entry.Name, entry.Size);
    return out;
}

// The walk of an archive held in memory, with scripted answers.
inline std::vector<NameSize> ListBytes(const Bytes& data, TScriptedPrompts& prompts)
{
    TMemoryStream stream(data);
    TTarArchive archive(&stream, false);
    archive.SetPrompts(&prompts);
    return ListAll(archive);
}

}  // namespace ozlo::test

namespace ozlo {

// Readable failure messages for the queries.
inline void PrintTo(const TCorruptHeaderQuery& q, std::ostream* os)
{
    *os << "{name = \"" << q.Name << "\", position = " << q.Position << "}";
}
inline void PrintTo(const TSizeAdjustedNotice& n, std::ostream* os)
{
    *os << "{name = \"" << n.Name << "\", " << n.OldSize << " -> " << n.NewSize << "}";
}

}  // namespace ozlo
