#include "tar/TarPax.h"

#include "text/FormatText.h"

namespace ozlo {

bool ParsePaxRecords(std::string_view data, std::vector<TPaxRecord>& out)
{
    size_t pos = 0;
    while (pos < data.size()) {
        // Some writers pad the data with NULs after the last record.
        if (data[pos] == '\0')
            return data.find_first_not_of('\0', pos) == std::string_view::npos;
        size_t len = 0;
        size_t i = pos;
        while (i < data.size() && data[i] >= '0' && data[i] <= '9') {
            len = len * 10 + static_cast<size_t>(data[i] - '0');
            if (len > data.size())
                return false;
            ++i;
        }
        if (i == pos || i >= data.size() || data[i] != ' ')
            return false;
        if (len <= i - pos + 1 || len > data.size() - pos)
            return false;
        const size_t recordEnd = pos + len;  // one past the '\n'
        if (data[recordEnd - 1] != '\n')
            return false;
        const size_t keyStart = i + 1;
        const size_t eq = data.find('=', keyStart);
        if (eq == std::string_view::npos || eq >= recordEnd - 1 || eq == keyStart)
            return false;
        out.emplace_back(data.substr(keyStart, eq - keyStart), data.substr(eq + 1, recordEnd - 1 - (eq + 1)));
        pos = recordEnd;
    }
    return true;
}

namespace {

size_t RecordsBytes(const TPaxRecords& records)
{
    size_t total = 0;
    for (const auto& r : records)
        total += r.first.size() + r.second.size();
    return total;
}

// A text up to its first NUL: names cannot hold one.
std::string UpToNul(std::string text)
{
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return text;
}

}  // namespace

void TMetaData::ClearPending()
{
    hasLongName_ = hasLongLink_ = false;
    longName_.clear();
    longLink_.clear();
    pax_.clear();
    sparseNumbers_.clear();
}

void TMetaData::ClearAll()
{
    ClearPending();
    globalPax_.clear();
    globalBytes_ = 0;
}

bool TMetaData::Take(unsigned char flag, std::string&& data)
{
    if (flag == kLongNameFlag || flag == kLongLinkFlag) {
        (flag == kLongNameFlag ? hasLongName_ : hasLongLink_) = true;
        (flag == kLongNameFlag ? longName_ : longLink_) = UpToNul(std::move(data));
        return true;
    }
    std::vector<TPaxRecord> records;
    if (!ParsePaxRecords(data, records))
        return false;
    TPaxRecords& into = flag == kPaxFlag ? pax_ : globalPax_;
    // An extended header belongs to the header right after it: a second one
    // in a row replaces the first.
    if (flag == kPaxFlag) {
        into.clear();
        sparseNumbers_.clear();
        for (const auto& rec : records) {
            int64_t value = -1;
            if (rec.first == "GNU.sparse.offset" || rec.first == "GNU.sparse.numbytes")
                sparseNumbers_.push_back(ParsePaxInteger(rec.second, value) ? value : -1);
        }
    }
    if (flag != kPaxFlag)
        return TakeGlobal(records);
    // Records of a later header replace those of the same key.
    for (auto& rec : records)
        into[std::move(rec.first)] = std::move(rec.second);
    if (RecordsBytes(into) <= static_cast<size_t>(kMetaDataLimit))
        return true;
    into.clear();  // never hold more than the limit
    return false;
}

// Each global header costs its own records: the bytes held are counted as
// records come and go, never by walking all of them again.
bool TMetaData::TakeGlobal(std::vector<TPaxRecord>& records)
{
    for (auto& rec : records) {
        const auto [it, added] = globalPax_.try_emplace(std::move(rec.first));
        if (!added)
            globalBytes_ -= it->first.size() + it->second.size();
        it->second = std::move(rec.second);
        globalBytes_ += it->first.size() + it->second.size();
    }
    if (globalBytes_ <= kGlobalRecordsLimit)
        return true;
    globalPax_.clear();
    globalBytes_ = 0;
    return false;
}

const std::string* TMetaData::PaxValue(const char* key) const
{
    if (const auto it = pax_.find(key); it != pax_.end())
        return it->second.empty() ? nullptr : &it->second;
    if (const auto it = globalPax_.find(key); it != globalPax_.end())
        return it->second.empty() ? nullptr : &it->second;
    return nullptr;
}

bool TMetaData::ApplyNameAndSize(TTarDirRec& Entry) const
{
    // An empty replacement (or one that starts with a NUL) is ignored: an
    // entry always has a name.
    std::string path = PaxValue("path") != nullptr ? UpToNul(*PaxValue("path")) : std::string();
    if (!path.empty())
        Entry.Name = std::move(path);
    else if (hasLongName_ && !longName_.empty())
        Entry.Name = longName_;
    const std::string* size = PaxValue("size");
    if (size == nullptr)
        return false;
    int64_t value = -1;
    // A size that does not parse is as implausible as a negative one.
    Entry.Size = ParsePaxInteger(*size, value) ? value : -1;
    return true;
}

void TMetaData::ApplyOtherFields(TTarDirRec& Entry) const
{
    if (hasLongLink_)
        Entry.LinkName = longLink_;
    if (pax_.empty() && globalPax_.empty())
        return;
    if (const auto* v = PaxValue("linkpath"))
        Entry.LinkName = UpToNul(*v);
    double seconds = 0;
    if (const auto* v = PaxValue("mtime"); v != nullptr && ParsePaxTime(*v, seconds))
        Entry.ModTime = UnixToDateTime(seconds);
    int64_t id = 0;
    if (const auto* v = PaxValue("uid"); v != nullptr && ParsePaxInteger(*v, id))
        Entry.Uid = static_cast<int32_t>(id);
    if (const auto* v = PaxValue("gid"); v != nullptr && ParsePaxInteger(*v, id))
        Entry.Gid = static_cast<int32_t>(id);
    if (const auto* v = PaxValue("uname"))
        Entry.UserName = UpToNul(*v);
    if (const auto* v = PaxValue("gname"))
        Entry.GroupName = UpToNul(*v);
}

}  // namespace ozlo
