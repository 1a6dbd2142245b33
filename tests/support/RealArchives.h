// Archives made at test time by the real tar programs (GNU tar, bsdtar,
// Python's tarfile) from a small tree with the names that modern archives
// need extra headers for: paths of 100, 101, 150 and 300 bytes, a link
// target over 100 bytes, UTF-8 names, a hard link.
#pragma once

#include "TarFixture.h"

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace ozlo::test {

// One thing in the sample tree.
struct SampleItem {
    enum Kind { File, Folder, SymLink, HardLink } kind;
    std::string path;     // relative, without a trailing slash
    std::string content;  // the data of a file; the target of a link
};

// The tree's items in packing order. ustarOnly leaves out what the ustar
// format cannot hold (names that cannot be split, link targets over 100).
std::vector<SampleItem> SampleTree(bool ustarOnly);
// Creates the items under root.
void WriteSampleTree(const std::string& root, const std::vector<SampleItem>& items);
// The top-level names to give the tar programs, in packing order.
std::vector<std::string> TopLevelNames(const std::vector<SampleItem>& items);

// A tar program with one of its formats.
struct ArchiveMaker {
    std::string label;    // e.g. "gnu tar --format=pax"
    std::string program;  // tar, bsdtar or python3
    std::string format;   // as the program calls it; empty for its default
    bool ustar;           // the format holds only what ustar can
};
std::vector<ArchiveMaker> ArchiveMakers();
inline void PrintTo(const ArchiveMaker& maker, std::ostream* os)
{
    *os << maker.label;
}

// Names the cases of a suite run over ArchiveMakers(): the label with every
// character other than a letter or digit made '_'.
struct ArchiveMakerName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const
    {
        std::string name;
        for (char c : info.param.label)
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    }
};

// Packs names (relative to source) into archive; false when the program
// failed. Programs run in the C.UTF-8 locale.
bool MakeArchive(const ArchiveMaker& maker, const std::string& source, const std::vector<std::string>& names,
                 const std::string& archive);

// The command that runs tests/support/pytar.py.
std::string PyTarCommand();

}  // namespace ozlo::test
