// The entry table: a table view over a model that keeps one compact record
// per entry (name, size, time) and makes the size and date texts only when a
// cell is shown. It answers in the terms of a string grid: a row count that
// includes the title row 0, fixed rows, cell texts by column and row, and a
// free integer tag.
#pragma once

#include "EntryOrder.h"
#include "tar/TarHeader.h"
#include "text/FormatText.h"

#include <QAbstractTableModel>
#include <QTableView>

class QMimeData;

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ozlo::gui {

class TEntryTableModel : public QAbstractTableModel, public app::TEntryKeys {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    // The views' columns: the grid's three, then the details, hidden until
    // chosen from the titles' context menu: kind, permissions, owner and
    // group, link target.
    static constexpr int kViewColumns = 7;

    explicit TEntryTableModel(QObject* parent = nullptr);
    ~TEntryTableModel() override;

    // ---- the grid's terms: rows count from the title row 0 ----
    int RowCount() const { return rows_; }
    // Grows with empty rows or drops rows from the end. With no more rows than
    // fixed rows, the fixed rows shrink to leave one ordinary row.
    void SetRowCount(int count);
    int FixedRows() const { return fixedRows_; }
    void SetFixedRows(int count);
    // The text a cell shows; empty outside the table.
    std::string Cells(int col, int row) const;
    // Sets a text of the title row (row 0).
    void SetTitle(int col, const std::string& text);
    // Appends one entry row. The views hear of appended rows at the next
    // Publish() (or any other change of the rows), so a long listing costs
    // them nothing until it is shown.
    void AddEntry(std::string_view name, int64_t size, double modTime, bool isFolder = false);
    // The same with the details of the entry: kind, permissions, owner and
    // group, link target.
    void AddEntry(const TTarDirRec& entry);
    // The text of a details column (3 to 6) for an entry.
    std::string DetailText(int col, int entry) const;
    // The target of a link entry; empty for other kinds.
    std::string_view LinkTarget(int entry) const;
    bool IsSymbolicLink(int entry) const { return KindOfRow(*RowAt(entry + 1)) == kSymbolicLink; }
    bool IsHardLink(int entry) const { return KindOfRow(*RowAt(entry + 1)) == kHardLink; }
    // Tells the views about the rows appended since the last change.
    void Publish();
    // The separators and month names of the size and date texts.
    void SetFormatSettings(const TFormatSettings& settings);

    // ---- Qt's model: the title row is always the header, whatever the
    // fixed rows; sizes are right-aligned ----
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Bytes held for the rows and names (for the benchmark's report).
    size_t MemoryUsed() const;

    // ---- the order and the filter of the rows the views show; the grid's
    // terms above keep the archive's order. A change of the rows (a new
    // listing) brings back the archive's order and every entry ----
    const app::TEntryOrder& Order() const { return order_; }
    // A click on a column's title: ascending, descending, the archive's order.
    void ClickColumn(int col);
    void SortColumn(int col, bool descending);
    void SetNameFilter(const std::string& text);
    // The entry a view's row shows, counting entries from 0 in archive order.
    int EntryOfRow(int viewRow) const { return order_.EntryAt(viewRow); }
    bool IsFolderEntry(int entry) const;

    // TEntryKeys: the entries the views were told about.
    int EntryCount() const override { return shownRows_ - 1; }
    std::string_view EntryName(int entry) const override;
    int64_t EntrySize(int entry) const override;
    double EntryTime(int entry) const override { return RowAt(entry + 1)->ModTime; }

    // The names are kept in pieces of this size; a longer name has one of its own.
    static constexpr size_t kChunkBytes = size_t{1} << 20;

signals:
    // The rows went back to the archive's order, every entry shown.
    void OrderReset();

private:
    // 32 bytes per row. Flags is 0 for an empty row.
    struct TRow {
        int64_t Size;
        double ModTime;
        uint32_t NameChunk;  // kNoName when the name is empty
        uint32_t NameOffset;
        uint32_t NameLength;
        // kIsEntry, kIsFolder, the kind (TKind) from bit kKindShift, the 12
        // mode bits from kModeShift, the owner's number from kOwnerShift.
        // A link's target follows its name, and Size holds its length.
        uint32_t Flags;
    };
    static constexpr uint32_t kIsEntry = 1, kIsFolder = 2;
    enum TKind : uint32_t { kFile, kFolder, kSymbolicLink, kHardLink, kOther };
    static constexpr int kKindShift = 2, kModeShift = 5, kOwnerShift = 17;
    static constexpr uint32_t kMaxOwners = (1u << (32 - kOwnerShift)) - 1;
    static TKind KindOfRow(const TRow& r) { return static_cast<TKind>((r.Flags >> kKindShift) & 7u); }
    static bool IsLink(const TRow& r) { return KindOfRow(r) == kSymbolicLink || KindOfRow(r) == kHardLink; }
    // The owner texts met so far, by number (0: none known).
    uint32_t OwnerNumber(const std::string& owner);
    std::vector<std::string> owners_{std::string()};
    static constexpr uint32_t kNoName = 0xFFFFFFFFu;
    static constexpr int kPageRows = 65536;

    const TRow* RowAt(int row) const;  // row >= 1
    TRow& NewRow();
    void Truncate(int count);
    void AppendText(QString& out, const TRow& row, int col) const;
    void Reset();
    // Back to the archive's order before the rows change.
    void DropOrder();
    // Tells the views the rows were ordered anew.
    void Reorder(const std::function<void()>& change);

    TFormatSettings settings_;
    app::TEntryOrder order_;
    std::array<std::string, kColumns> titles_;
    int rows_ = 1;       // including the title row
    int fixedRows_ = 0;
    std::vector<std::unique_ptr<TRow[]>> pages_;  // rows 1.. in pages of kPageRows
    struct TChunk {
        std::unique_ptr<char[]> bytes;
        size_t size = 0, used = 0;
    };
    std::vector<TChunk> chunks_;
    // What the views were last told.
    int shownRows_ = 1;
};

// The entry table widget. Its vocabulary is the model's.
class TStringGrid : public QTableView {
    Q_OBJECT
public:
    // The first widths; the name column takes what the others leave.
    static constexpr std::array<int, TEntryTableModel::kColumns> kColumnWidths{419, 145, 177};
    static constexpr std::array<int, TEntryTableModel::kViewColumns - TEntryTableModel::kColumns> kDetailWidths{
        100, 90, 130, 200};
    // Shows or hides a details column (3 to 6).
    void SetColumnShown(int col, bool shown);

    explicit TStringGrid(QWidget* parent = nullptr);

    TEntryTableModel& Rows() { return model_; }
    const TEntryTableModel& Rows() const { return model_; }
    int RowCount() const { return model_.RowCount(); }
    std::string Cells(int col, int row) const { return model_.Cells(col, row); }
    // The grid's free integer; the listing keeps its counter here.
    int32_t Tag = 0;
    // The tooltip at a point of the viewport: the name there in full when
    // its cell cuts it off, otherwise none.
    QString ToolTipAt(const QPoint& pos) const;
    // The entries of the selected rows, by number in the archive, ascending.
    std::vector<int> SelectedEntries() const;
    // The title of the column the rows are sorted by shows the direction.
    void ShowSortIndicator();
    // Makes what a drag of the selected rows carries; none starts no drag.
    std::function<QMimeData*()> DragData;

protected:
    // A drag of the selected rows carries DragData's files, to be copied.
    void startDrag(Qt::DropActions supportedActions) override;
    // Gives the name column the width the other columns leave, and shows a
    // cut-off name in full as a tooltip.
    bool viewportEvent(QEvent* event) override;

private:
    void FitNameColumn();
    void ShowColumnsMenu(const QPoint& pos);
    TEntryTableModel model_;
};

}  // namespace ozlo::gui
