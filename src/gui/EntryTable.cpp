/*
 * Stores the entries of an open archive in a compact row table and shows them through a Qt table
 * model and the TStringGrid view. Rows live in fixed-size pages and names in shared byte chunks.
 * Each row packs its kind, permission bits and owner number into its Flags. Row 0 is the title
 * row, and entry n sits in row n + 1. AddEntry appends entries, and Publish makes them visible by
 * telling the view about new rows, or by resetting it when an order is active. The model serves as
 * the keys of its TEntryOrder, and data() maps view rows to entries through that order.
 */
#include "EntryTable.h"

#include "tar/EntryText.h"
#include "text/FormatText.h"

#include <QDrag>
#include <QEvent>
#include <QMimeData>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <cstring>

namespace ozlo::gui {

TEntryTableModel::TEntryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

TEntryTableModel::~TEntryTableModel() = default;

// row counts from 1 because of the title row, so row 1 is the first slot of the first page.
const TEntryTableModel::TRow* TEntryTableModel::RowAt(int row) const
{
    const size_t i = static_cast<size_t>(row - 1);
    return &pages_[i / kPageRows][i % kPageRows];
}

// Pages are never moved or grown, so a reference to a row stays valid as more rows are added.
TEntryTableModel::TRow& TEntryTableModel::NewRow()
{
    // The slot at index rows_ - 1 becomes the new row, and a new page is allocated uninitialised
    // when it is needed. The caller must fill every field.
    const size_t i = static_cast<size_t>(rows_ - 1);
    if (i / kPageRows >= pages_.size())
        pages_.push_back(std::make_unique_for_overwrite<TRow[]>(kPageRows));
    ++rows_;
    return pages_[i / kPageRows][i % kPageRows];
}

void TEntryTableModel::Truncate(int count)
{
    // Above one row the pages stay allocated for rows added later; rows past count are simply no
    // longer counted.
    rows_ = count;
    if (count <= 1) {
        // Back to the title row alone: give the memory back.
        pages_.clear();
        pages_.shrink_to_fit();
        chunks_.clear();
        chunks_.shrink_to_fit();
    }
}

void TEntryTableModel::DropOrder()
{
    // OrderReset is emitted only when there was an order to drop, so the grid can hide its sort
    // indicator.
    if (!order_.Active())
        return;
    order_.Reset();
    emit OrderReset();
}

// A new order changes which entry every row shows, so the view is reset rather than told of single
// moves.
void TEntryTableModel::Reorder(const std::function<void()>& change)
{
    beginResetModel();
    change();
    endResetModel();
}

void TEntryTableModel::ClickColumn(int col)
{
    if (col < 0 || col >= kColumns)
        return;
    Reorder([&] { order_.Click(app::SortKeyOfColumn(col), *this); });
}

void TEntryTableModel::SortColumn(int col, bool descending)
{
    if (col < 0 || col >= kColumns)
        return;
    Reorder([&] { order_.SortBy(app::SortKeyOfColumn(col), descending, *this); });
}

void TEntryTableModel::SetNameFilter(const std::string& text)
{
    // Setting the same text again causes no reset.
    if (text == order_.Filter())
        return;
    Reorder([&] { order_.SetFilter(text, *this); });
}

std::string_view TEntryTableModel::EntryName(int entry) const
{
    // A chunk number past the chunks held gives an empty view.
    const TRow& r = *RowAt(entry + 1);
    if (r.NameChunk >= chunks_.size())
        return {};
    return {chunks_[r.NameChunk].bytes.get() + r.NameOffset, r.NameLength};
}

bool TEntryTableModel::IsFolderEntry(int entry) const
{
    return entry >= 0 && entry < EntryCount() && (RowAt(entry + 1)->Flags & kIsFolder) != 0;
}

void TEntryTableModel::Reset()
{
    // The order holds entry numbers from before the change, so it is dropped first.
    DropOrder();
    beginResetModel();
    shownRows_ = rows_;
    endResetModel();
}

void TEntryTableModel::SetRowCount(int count)
{
    // The title row always remains, so there is at least one row.
    count = std::max(count, 1);
    if (count == rows_)
        return;
    beginResetModel();
    DropOrder();
    if (count < rows_) {
        Truncate(count);
    } else {
        while (rows_ < count) {
            TRow& r = NewRow();
            // Flags 0 marks an empty row, which Cells, DetailText and data all show as blank.
            r = TRow{0, 0.0, kNoName, 0, 0, 0};
        }
    }
    // At most every row but one is fixed.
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

void TEntryTableModel::AddEntry(std::string_view name, int64_t size, double modTime, bool isFolder)
{
    uint32_t chunk = kNoName, offset = 0;
    if (!name.empty()) {
        // A new chunk starts when the last one lacks room; a name longer than kChunkBytes gets a
        // chunk of exactly its own size.
        if (chunks_.empty() || chunks_.back().size - chunks_.back().used < name.size()) {
            TChunk c;
            c.size = std::max(kChunkBytes, name.size());
            c.bytes = std::make_unique_for_overwrite<char[]>(c.size);
            chunks_.push_back(std::move(c));
        }
        TChunk& c = chunks_.back();
        std::memcpy(c.bytes.get() + c.used, name.data(), name.size());
        // A name never crosses chunks, so chunk, offset and length locate one contiguous run of
        // bytes.
        chunk = static_cast<uint32_t>(chunks_.size() - 1);
        offset = static_cast<uint32_t>(c.used);
        c.used += name.size();
    }
    TRow& r = NewRow();
    // kIsEntry keeps Flags non-zero for every added entry, which sets it apart from an empty row;
    // folders also carry the folder kind.
    r = TRow{size, modTime, chunk, offset, static_cast<uint32_t>(name.size()), kIsEntry | (isFolder ? kIsFolder | (kFolder << kKindShift) : 0u)};
}

uint32_t TEntryTableModel::OwnerNumber(const std::string& owner)
{
    // Few owners in an archive: a look back over them is enough.
    for (size_t i = owners_.size(); i-- > 1;)
        if (owners_[i] == owner)
            return static_cast<uint32_t>(i);
    // Once owners_ holds more than kMaxOwners entries, each further new owner gets number 0.
    if (owners_.size() > kMaxOwners)
        return 0;
    owners_.push_back(owner);
    return static_cast<uint32_t>(owners_.size() - 1);
}

void TEntryTableModel::AddEntry(const TTarDirRec& entry)
{
    // The row's kinds are the core's, in the same order.
    const auto kind = static_cast<TKind>(EntryKindOf(entry));
    const bool link = kind == kSymbolicLink || kind == kHardLink;
    // The target is kept right after the name, in the same chunk.
    std::string nameAndTarget;
    // A link stores name and target together. Name "a/b" with target "../c" becomes "a/b../c",
    // with NameLength 3 and Size 4, the target's length.
    if (link)
        nameAndTarget = entry.Name + entry.LinkName;
    AddEntry(link ? std::string_view(nameAndTarget) : std::string_view(entry.Name),
             link ? static_cast<int64_t>(entry.LinkName.size()) : entry.Size, entry.ModTime,
             kind == kFolder);
    // The shared AddEntry has just raised rows_ past the new row, and rows count from 1, so the
    // new row is at index rows_ - 2. The first entry, with rows_ now 2, is at index 0.
    TRow& r = pages_[static_cast<size_t>(rows_ - 2) / kPageRows][static_cast<size_t>(rows_ - 2) % kPageRows];
    // The shared AddEntry stored the combined length; cutting it to the name leaves the target
    // right after it.
    if (link)
        r.NameLength = static_cast<uint32_t>(entry.Name.size());
    uint32_t mode = 0;
    // Right i maps to bit 0400 >> i, so right 0 gives 0400 and right 8 gives 0001, as in a Unix
    // mode; the three special bits sit above them.
    for (int i = 0; i < 9; ++i)
        if (entry.Permissions.Contains(static_cast<TTarAccessRight>(i)))
            mode |= 0400u >> i;
    mode |= entry.ModeFlags.Contains(mfSetUserId) ? 04000u : 0u;
    mode |= entry.ModeFlags.Contains(mfSetGroupId) ? 02000u : 0u;
    mode |= entry.ModeFlags.Contains(mfSticky) ? 01000u : 0u;
    r.Flags |= (static_cast<uint32_t>(kind) << kKindShift) | (mode << kModeShift) |
               (OwnerNumber(OwnerText(entry)) << kOwnerShift);
}

int64_t TEntryTableModel::EntrySize(int entry) const
{
    const TRow& r = *RowAt(entry + 1);
    // A link's Size holds its target's length, so the link reports size 0.
    return IsLink(r) ? 0 : r.Size;
}

std::string_view TEntryTableModel::LinkTarget(int entry) const
{
    const TRow& r = *RowAt(entry + 1);
    if (!IsLink(r) || r.NameChunk >= chunks_.size())
        return {};
    return {chunks_[r.NameChunk].bytes.get() + r.NameOffset + r.NameLength, static_cast<size_t>(r.Size)};
}

std::string TEntryTableModel::DetailText(int col, int entry) const
{
    const TRow& r = *RowAt(entry + 1);
    // An empty row has no details.
    if (r.Flags == 0)
        return {};
    // The texts of the core, from an entry holding what the row keeps.
    TTarDirRec e;
    // Indexed by the row's kind; the order follows the kinds'.
    static constexpr TTarFileType kTypes[] = {tfRegular, tfDirectory, tfSymbolicLink, tfLink, tfFifoFile};
    e.FileType = kTypes[KindOfRow(r)];
    // 07777 takes the twelve mode bits that AddEntry packed, and the steps below turn them back
    // into the entry's sets.
    const uint32_t mode = (r.Flags >> kModeShift) & 07777u;
    for (int i = 0; i < 9; ++i)
        if (mode & (0400u >> i))
            e.Permissions.Include(static_cast<TTarAccessRight>(i));
    if (mode & 04000u)
        e.ModeFlags.Include(mfSetUserId);
    if (mode & 02000u)
        e.ModeFlags.Include(mfSetGroupId);
    if (mode & 01000u)
        e.ModeFlags.Include(mfSticky);
    switch (col) {
    case 3: return KindText(e);
    case 4: return PermissionsText(e);
    // The owner number is capped at the last owner kept.
    case 5: return owners_[std::min<size_t>(r.Flags >> kOwnerShift, owners_.size() - 1)];
    case 6: return std::string(LinkTarget(entry));
    default: return {};
    }
}

void TEntryTableModel::Publish()
{
    // Fewer rows than shown means rows were removed, and the view learns of that only through a
    // reset.
    if (rows_ < shownRows_) {
        Reset();
    } else if (rows_ > shownRows_ && order_.Active()) {
        Reset();
    } else if (rows_ > shownRows_) {
        // View rows leave out the title row: with shownRows_ 3 and rows_ 6, view rows 2 to 4 are
        // inserted.
        beginInsertRows(QModelIndex(), shownRows_ - 1, rows_ - 2);
        shownRows_ = rows_;
        endInsertRows();
    }
}

void TEntryTableModel::SetFormatSettings(const TFormatSettings& settings)
{
    settings_ = settings;
    // Only the size and date texts depend on the settings, so column 0 is left out.
    if (shownRows_ > 1)
        emit dataChanged(index(0, 1), index(shownRows_ - 2, kColumns - 1));
}

std::string TEntryTableModel::Cells(int col, int row) const
{
    // Cells works on table rows, where row 0 is the title row.
    if (col < 0 || col >= kColumns || row < 0 || row >= rows_)
        return {};
    if (row == 0)
        return titles_[static_cast<size_t>(col)];
    const TRow& r = *RowAt(row);
    if (r.Flags == 0)
        return {};  // an empty row
    std::string text;
    switch (col) {
    case 0:
        if (r.NameChunk < chunks_.size())
            text.assign(chunks_[r.NameChunk].bytes.get() + r.NameOffset, r.NameLength);
        break;
    case 1: AppendSizeText(text, IsLink(r) ? 0 : r.Size, settings_); break;
    default: AppendDateTimeText(text, r.ModTime, settings_); break;
    }
    return text;
}

int TEntryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : order_.RowCount(*this);
}

int TEntryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kViewColumns;
}

QVariant TEntryTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    // A row past the order's current count gives no data.
    if (index.row() >= order_.RowCount(*this))
        return {};
    // The view row is mapped to its entry through the order, then to the table row after the title
    // row.
    const int row = order_.EntryAt(index.row()) + 1;
    const TRow& r = *RowAt(row);
    if (r.Flags == 0)
        return {};
    if (index.column() == 0) {
        // Column 0 is built straight from the chunk bytes, without the copy into a std::string
        // that the other columns make.
        if (r.NameChunk >= chunks_.size())
            return QString();
        return QString::fromLocal8Bit(chunks_[r.NameChunk].bytes.get() + r.NameOffset,
                                      static_cast<qsizetype>(r.NameLength));
    }
    // Columns from kColumns on are the detail columns, whose texts DetailText builds by entry
    // number.
    const std::string text = index.column() >= kColumns ? DetailText(index.column(), row - 1) : Cells(index.column(), row);
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

QVariant TEntryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kViewColumns)
        return {};
    static const char* const kDetailTitles[] = {"Kind", "Permissions", "Owner", "Link target"};
    // The detail titles are fixed; SetTitle can change only the first kColumns titles.
    if (section >= kColumns)
        return QString::fromLatin1(kDetailTitles[section - kColumns]);
    const std::string& title = titles_[static_cast<size_t>(section)];
    return QString::fromLocal8Bit(title.data(), static_cast<qsizetype>(title.size()));
}

Qt::ItemFlags TEntryTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;  // never editable
}

size_t TEntryTableModel::MemoryUsed() const
{
    // Counts whole pages and whole chunks as allocated, not only the rows and bytes in use.
    size_t bytes = pages_.size() * kPageRows * sizeof(TRow);
    for (const TChunk& c : chunks_)
        bytes += c.size;
    return bytes;
}

// ---- the widget -------------------------------------------------------

void TStringGrid::startDrag(Qt::DropActions)
{
    // DragData supplies the dragged content; with no callback or no data, no drag starts.
    QMimeData* data = DragData ? DragData() : nullptr;
    if (data == nullptr)
        return;
    // Parented to the grid, so the drag object is deleted along with it; exec offers copying only.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

TStringGrid::TStringGrid(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("StringGrid"));
    // The grid owns its model as a member and shows it.
    setModel(&model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows select as in a file manager: click, Shift, Ctrl, Ctrl+A.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    setShowGrid(true);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    // Selected rows can be dragged out to a file manager; drops go to the
    // window, not to the table.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);

    QHeaderView* rowsHeader = verticalHeader();
    rowsHeader->hide();  // no fixed column
    rowsHeader->setMinimumSectionSize(1);
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    // Every row is 16 pixels high and cannot be resized.
    rowsHeader->setDefaultSectionSize(16);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setStretchLastSection(false);
    titles->setHighlightSections(false);
    // A click on a title sorts by its column: ascending, descending, then
    // the archive's order again.
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(false);
    // After each click, the indicator follows the model's new order.
    connect(titles, &QHeaderView::sectionClicked, this, [this](int col) {
        model_.ClickColumn(col);
        ShowSortIndicator();
    });
    connect(&model_, &TEntryTableModel::OrderReset, this, [this] { ShowSortIndicator(); });
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setMinimumSectionSize(1);
    for (int c = 0; c < TEntryTableModel::kColumns; ++c)
        titles->resizeSection(c, kColumnWidths[static_cast<size_t>(c)]);
    for (int c = TEntryTableModel::kColumns; c < TEntryTableModel::kViewColumns; ++c) {
        titles->resizeSection(c, kDetailWidths[static_cast<size_t>(c - TEntryTableModel::kColumns)]);
        titles->hideSection(c);  // the name, size and date fill the first width
    }
    titles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(titles, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& pos) { ShowColumnsMenu(pos); });

    setAccessibleName(QStringLiteral("Archive entries"));
    setAccessibleDescription(QStringLiteral("The name, size and date of every entry in the open archive"));
}

void TStringGrid::ShowSortIndicator()
{
    QHeaderView* titles = horizontalHeader();
    const app::TEntryOrder& order = model_.Order();
    if (order.Key() == app::TSortKey::Archive) {
        titles->setSortIndicatorShown(false);
        return;
    }
    const int col = app::ColumnOfSortKey(order.Key());
    // Qt draws its AscendingOrder as an arrow pointing down; the arrow here
    // points up while the rows go from small to large, down the other way.
    titles->setSortIndicator(col, order.Descending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    titles->setSortIndicatorShown(true);
}

std::vector<int> TStringGrid::SelectedEntries() const
{
    std::vector<int> entries;
    // Without a selection model, nothing is selected.
    if (selectionModel() == nullptr)
        return entries;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            entries.push_back(model_.EntryOfRow(row));
    // Ranges can list an entry more than once; sorting and removing duplicates returns each entry
    // once, in archive order.
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

void TStringGrid::SetColumnShown(int col, bool shown)
{
    // Only detail columns can be hidden or shown; name, size and date always stay visible.
    if (col < TEntryTableModel::kColumns || col >= TEntryTableModel::kViewColumns)
        return;
    horizontalHeader()->setSectionHidden(col, !shown);
    FitNameColumn();
}

void TStringGrid::ShowColumnsMenu(const QPoint& pos)
{
    QMenu menu(this);
    for (int c = TEntryTableModel::kColumns; c < TEntryTableModel::kViewColumns; ++c) {
        QAction* item = menu.addAction(model_.headerData(c, Qt::Horizontal).toString());
        item->setCheckable(true);
        item->setChecked(!horizontalHeader()->isSectionHidden(c));
        // Each toggle shows or hides its column at once and refits the name column.
        connect(item, &QAction::toggled, this, [this, c](bool on) { SetColumnShown(c, on); });
    }
    menu.exec(horizontalHeader()->mapToGlobal(pos));
}

void TStringGrid::FitNameColumn()
{
    QHeaderView* titles = horizontalHeader();
    int others = 0;
    // Column 0 takes whatever width the other shown columns leave.
    for (int c = 1; c < TEntryTableModel::kViewColumns; ++c)
        if (!titles->isSectionHidden(c))
            others += titles->sectionSize(c);
    // A viewport 800 pixels wide with shown columns of 300 pixels gives 500, but never less than
    // the name column's starting width.
    const int width = std::max(kColumnWidths[0], viewport()->width() - others);
    if (titles->sectionSize(0) != width)
        titles->resizeSection(0, width);
}

bool TStringGrid::viewportEvent(QEvent* event)
{
    // Each resize of the visible area refits the name column.
    if (event->type() == QEvent::Resize) {
        FitNameColumn();
    } else if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        // Passing the cell's rectangle ties the tooltip to that cell, so it hides once the pointer
        // leaves it.
        if (!text.isEmpty())
            QToolTip::showText(help->globalPos(), text, viewport(), visualRect(indexAt(help->pos())));
        else
            QToolTip::hideText();
        // The tooltip event is handled fully here, so QTableView's own tooltip never appears.
        return true;
    }
    return QTableView::viewportEvent(event);
}

QString TStringGrid::ToolTipAt(const QPoint& pos) const
{
    const QModelIndex index = indexAt(pos);
    // Only names get tooltips; an invalid index has column -1 and gets none either.
    if (index.column() != 0)
        return {};
    const QString name = index.data().toString();
    // The room for the text: the cell less the margins the style draws on
    // both sides.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int room = visualRect(index).width() - 2 * margin;
    // The full name is shown only when it is wider than the room, that is, when the cell cuts it
    // off.
    return viewport()->fontMetrics().horizontalAdvance(name) > room ? name : QString();
}

}  // namespace ozlo::gui
