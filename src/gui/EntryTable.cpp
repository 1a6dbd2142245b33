#include "EntryTable.h"

#include "text/FormatText.h"

#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cstring>

namespace ozlo::gui {

static_assert(sizeof(TEntryTableModel::TRow) == 24, "a million rows in 24 MB");

TEntryTableModel::TEntryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

TEntryTableModel::~TEntryTableModel() = default;

const TEntryTableModel::TRow* TEntryTableModel::RowAt(int row) const
{
    const size_t i = static_cast<size_t>(row - 1);
    return &pages_[i / kPageRows][i % kPageRows];
}

TEntryTableModel::TRow& TEntryTableModel::NewRow()
{
    const size_t i = static_cast<size_t>(rows_ - 1);
    if (i / kPageRows >= pages_.size())
        pages_.push_back(std::make_unique_for_overwrite<TRow[]>(kPageRows));
    ++rows_;
    return pages_[i / kPageRows][i % kPageRows];
}

void TEntryTableModel::Truncate(int count)
{
    rows_ = count;
    if (count <= 1) {
        // Back to the title row alone: give the memory back.
        pages_.clear();
        pages_.shrink_to_fit();
        chunks_.clear();
        chunks_.shrink_to_fit();
    }
}

void TEntryTableModel::Reset()
{
    beginResetModel();
    shownRows_ = rows_;
    endResetModel();
}

void TEntryTableModel::SetRowCount(int count)
{
    count = std::max(count, 1);
    if (count == rows_)
        return;
    beginResetModel();
    if (count < rows_) {
        Truncate(count);
    } else {
        while (rows_ < count) {
            TRow& r = NewRow();
            r = TRow{0, 0.0, kEmptyRow};
        }
    }
    if (fixedRows_ >= rows_)
        fixedRows_ = rows_ - 1;
    shownRows_ = rows_;
    endResetModel();
}

// The views always show the title row as their header, so the fixed rows
// change nothing they show.
void TEntryTableModel::SetFixedRows(int count)
{
    fixedRows_ = std::clamp(count, 0, rows_ - 1);
}

void TEntryTableModel::SetTitle(int col, const std::string& text)
{
    if (col < 0 || col >= kColumns)
        return;
    titles_[static_cast<size_t>(col)] = text;
    emit headerDataChanged(Qt::Horizontal, col, col);
}

uint64_t TEntryTableModel::StoreName(std::string_view name)
{
    if (name.empty())
        return kNoName;
    const bool ownChunk = name.size() >= kWholeChunk;
    if (ownChunk || chunks_.empty() || chunks_.back().size - chunks_.back().used < name.size()) {
        TChunk c;
        c.size = ownChunk ? name.size() : kChunkBytes;
        c.bytes = std::make_unique_for_overwrite<char[]>(c.size);
        chunks_.push_back(std::move(c));
    }
    TChunk& c = chunks_.back();
    std::memcpy(c.bytes.get() + c.used, name.data(), name.size());
    const uint64_t where = uint64_t{chunks_.size() - 1} << 40 | uint64_t{c.used} << 20 |
                           (ownChunk ? kWholeChunk : uint64_t{name.size()});
    c.used += name.size();
    return where;
}

std::string_view TEntryTableModel::NameOf(const TRow& row) const
{
    if (row.Name >= kNoName)
        return {};
    const size_t chunk = static_cast<size_t>(row.Name >> 40);
    const size_t offset = static_cast<size_t>(row.Name >> 20 & kWholeChunk);
    const size_t length = static_cast<size_t>(row.Name & kWholeChunk);
    const TChunk& c = chunks_[chunk];
    return {c.bytes.get() + offset, length == kWholeChunk ? c.size : length};
}

void TEntryTableModel::AddEntry(std::string_view name, int64_t size, double modTime)
{
    const uint64_t where = StoreName(name);
    TRow& r = NewRow();
    r = TRow{size, modTime, where};
}

void TEntryTableModel::Publish()
{
    if (rows_ < shownRows_) {
        Reset();
    } else if (rows_ > shownRows_) {
        beginInsertRows(QModelIndex(), shownRows_ - 1, rows_ - 2);
        shownRows_ = rows_;
        endInsertRows();
    }
}

void TEntryTableModel::SetFormatSettings(const TFormatSettings& settings)
{
    settings_ = settings;
    if (shownRows_ > 1)
        emit dataChanged(index(0, 1), index(shownRows_ - 2, kColumns - 1));
}

std::string TEntryTableModel::Cells(int col, int row) const
{
    if (col < 0 || col >= kColumns || row < 0 || row >= rows_)
        return {};
    if (row == 0)
        return titles_[static_cast<size_t>(col)];
    const TRow& r = *RowAt(row);
    if (r.Name == kEmptyRow)
        return {};
    std::string text;
    switch (col) {
    case 0: text.assign(NameOf(r)); break;
    case 1: AppendSizeText(text, r.Size, settings_); break;
    default: AppendDateTimeText(text, r.ModTime, settings_); break;
    }
    return text;
}

int TEntryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownRows_ - 1;
}

int TEntryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant TEntryTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    const int row = index.row() + 1;
    if (row >= shownRows_)
        return {};
    const TRow& r = *RowAt(row);
    if (r.Name == kEmptyRow)
        return {};
    if (index.column() == 0) {
        const std::string_view name = NameOf(r);
        return QString::fromLocal8Bit(name.data(), static_cast<qsizetype>(name.size()));
    }
    const std::string text = Cells(index.column(), row);
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant TEntryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    const std::string& title = titles_[static_cast<size_t>(section)];
    return QString::fromLocal8Bit(title.data(), static_cast<qsizetype>(title.size()));
}

Qt::ItemFlags TEntryTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // never editable
}

size_t TEntryTableModel::MemoryUsed() const
{
    size_t bytes = pages_.size() * kPageRows * sizeof(TRow);
    for (const TChunk& c : chunks_)
        bytes += c.size;
    return bytes;
}

// ---- the widget -------------------------------------------------------

TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("StringGrid"));
    setModel(&model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setShowGrid(true);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);

    QHeaderView* rowsHeader = verticalHeader();
    rowsHeader->hide();  // no fixed column
    rowsHeader->setMinimumSectionSize(1);
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowsHeader->setDefaultSectionSize(16);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    titles->setHighlightSections(false);
    titles->setSectionsClickable(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setMinimumSectionSize(1);
    for (int c = 0; c < TEntryTableModel::kColumns; ++c)
        titles->resizeSection(c, kColumnWidths[static_cast<size_t>(c)]);

    setAccessibleName(QStringLiteral("Archive entries"));
    setAccessibleDescription(QStringLiteral("The name, size and date of every entry in the open archive"));
}

void TStringGrid::FitNameColumn()
{
    QHeaderView* titles = horizontalHeader();
    int others = 0;
    for (int c = 1; c < TEntryTableModel::kColumns; ++c)
        others += titles->sectionSize(c);
    const int width = std::max(kColumnWidths[0], viewport()->width() - others);
    if (titles->sectionSize(0) != width)
        titles->resizeSection(0, width);
}

bool TStringGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        FitNameColumn();
    } else if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        if (!text.isEmpty())
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
        else
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

QString TStringGrid::ToolTipAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    if (index.column() != 0)
        return {};
    const QString name = index.data().toString();
    // The room for the text: the cell less the margins the style draws on
    // both sides.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int room = visualRect(index).width() - 2 * margin;
    return viewport()->fontMetrics().horizontalAdvance(name) > room ? name : QString();
}

}  // namespace ozlo::gui
