// The entry table: a table view over a model that keeps one compact record
// per entry (name, size, time) and makes the size and date texts only when a
// cell is shown. It answers in the terms of a string grid: a row count that
// includes the title row 0, fixed rows, cell texts by column and row, and a
// free integer tag.
#pragma once

#include "text/FormatText.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ozlo::gui {

class TEntryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;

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
    void AddEntry(std::string_view name, int64_t size, double modTime);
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

    // 24 bytes per row; the texts are made from it when a cell is shown.
    // Name packs where the name lies: its chunk (bits 40 to 63), its offset
    // in the chunk (bits 20 to 39) and its length (bits 0 to 19; kWholeChunk
    // for a name as long as that or longer, which has a chunk of its own).
    struct TRow {
        int64_t Size;
        double ModTime;
        uint64_t Name;  // or kNoName, or kEmptyRow for a row that is no entry
    };
    static constexpr uint64_t kEmptyRow = ~uint64_t{0};
    static constexpr uint64_t kNoName = kEmptyRow - 1;
    static constexpr uint64_t kWholeChunk = (uint64_t{1} << 20) - 1;
    static constexpr int kPageRows = 65536;
    static constexpr size_t kChunkBytes = size_t{1} << 20;  // the offset's 20 bits

private:
    const TRow* RowAt(int row) const;  // row >= 1
    std::string_view NameOf(const TRow& row) const;
    // Keeps a copy of a name; where it lies, as TRow::Name packs it.
    uint64_t StoreName(std::string_view name);
    TRow& NewRow();
    void Truncate(int count);
    void AppendText(QString& out, const TRow& row, int col) const;
    void Reset();

    TFormatSettings settings_;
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

protected:
    // Gives the name column the width the other columns leave, and shows a
    // cut-off name in full as a tooltip.
    bool viewportEvent(QEvent* event) override;

private:
    void FitNameColumn();
    TEntryTableModel model_;
};

}  // namespace ozlo::gui
