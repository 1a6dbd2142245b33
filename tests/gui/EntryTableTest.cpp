// The entry table's model in the terms of a string grid, and what a view
// attached to it is told.
#include "EntryTable.h"
#include "text/FormatText.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>

namespace ozlo::test {
namespace {

using gui::TEntryTableModel;

TEST(EntryTable, RowCountAndFixedRowsBehaveLikeAGrid)
{
    TEntryTableModel m;
    m.SetRowCount(2);
    m.SetFixedRows(1);
    m.SetTitle(0, "File Name");
    EXPECT_EQ(m.RowCount(), 2);
    EXPECT_EQ(m.rowCount(), 1);  // the view shows the fixed row as its header
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "File Name");
    EXPECT_EQ(m.Cells(0, 1), "");

    // Down to the title row: no fixed row is left, but the views keep the
    // titles as their header and show no row.
    m.SetRowCount(1);
    EXPECT_EQ(m.FixedRows(), 0);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.Cells(0, 0), "File Name");
    EXPECT_EQ(m.headerData(0, Qt::Horizontal).toString(), "File Name");

    // Growing adds empty rows.
    m.SetRowCount(4);
    EXPECT_EQ(m.RowCount(), 4);
    EXPECT_EQ(m.Cells(0, 3), "");
    EXPECT_EQ(m.Cells(1, 3), "");
    EXPECT_FALSE(m.data(m.index(3, 1)).isValid());
    // Cells outside the table are empty.
    EXPECT_EQ(m.Cells(3, 0), "");
    EXPECT_EQ(m.Cells(0, 4), "");
    EXPECT_EQ(m.Cells(0, -1), "");
}

TEST(EntryTable, EntriesReachTheViewsWhenPublished)
{
    TEntryTableModel m;
    m.SetRowCount(1);
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);

    const double when = UnixToDateTime(1320674709);
    for (int i = 0; i < 5000; ++i)
        m.AddEntry("dir/file" + std::to_string(i), i, when);
    m.AddEntry("", 6, when);  // an entry may have an empty name
    EXPECT_EQ(m.RowCount(), 5002);
    EXPECT_EQ(m.rowCount(), 0);  // not told yet
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(m.Cells(0, 5000), "dir/file4999");
    EXPECT_EQ(m.Cells(1, 5000), "4.88 kB");
    EXPECT_EQ(m.Cells(2, 5000), "07 Nov 2011 14:05:09");
    EXPECT_EQ(m.Cells(0, 5001), "");
    EXPECT_EQ(m.Cells(1, 5001), "0.01 kB");

    m.Publish();
    EXPECT_EQ(inserted.count(), 1);  // one notice for all of them
    EXPECT_EQ(m.rowCount(), 5001);
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "dir/file0");
    EXPECT_EQ(m.data(m.index(5000, 1)).toString(), "0.01 kB");
    EXPECT_EQ(m.data(m.index(5000, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);  // sizes are right-aligned
    EXPECT_FALSE(m.data(m.index(5000, 0), Qt::TextAlignmentRole).isValid());

    // Making the title row fixed again changes nothing the views show.
    m.SetFixedRows(1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(m.rowCount(), 5001);
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), "dir/file0");

    // A long name and names across the storage's pieces keep their bytes.
    const std::string longName(300000, 'n');
    for (int i = 0; i < 8; ++i)
        m.AddEntry(longName + std::to_string(i), 0, when);
    EXPECT_EQ(m.Cells(0, 5002 + 7), longName + "7");
    EXPECT_EQ(m.Cells(0, 5000), "dir/file4999");
    // Names as long as a piece of the storage, or longer, have one of their own.
    for (const size_t length : {TEntryTableModel::kChunkBytes - 2, TEntryTableModel::kChunkBytes - 1,
                                TEntryTableModel::kChunkBytes, 2 * TEntryTableModel::kChunkBytes + 5})
        m.AddEntry(std::string(length, 'w'), 0, when);
    m.AddEntry("after", 0, when);
    EXPECT_EQ(m.Cells(0, 5010), std::string(TEntryTableModel::kChunkBytes - 2, 'w'));
    EXPECT_EQ(m.Cells(0, 5011), std::string(TEntryTableModel::kChunkBytes - 1, 'w'));
    EXPECT_EQ(m.Cells(0, 5012), std::string(TEntryTableModel::kChunkBytes, 'w'));
    EXPECT_EQ(m.Cells(0, 5013), std::string(2 * TEntryTableModel::kChunkBytes + 5, 'w'));
    EXPECT_EQ(m.Cells(0, 5014), "after");
    EXPECT_EQ(m.Cells(0, 5001), "");  // the empty name still empty

    m.SetRowCount(1);
    EXPECT_EQ(m.RowCount(), 1);
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.MemoryUsed(), 0u);
}

TEST(EntryTable, NamesAreShownFromTheLocalEightBitCode)
{
    TEntryTableModel m;
    m.SetRowCount(1);
    m.SetFixedRows(0);
    m.AddEntry("caf\xC3\xA9.txt", 0, 0);
    m.Publish();
    EXPECT_EQ(m.data(m.index(0, 0)).toString(), QString::fromLocal8Bit("caf\xC3\xA9.txt"));
    EXPECT_EQ(m.Cells(0, 1), "caf\xC3\xA9.txt");  // the grid keeps the bytes
}

}  // namespace
}  // namespace ozlo::test
