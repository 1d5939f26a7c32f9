/*
 * Fills a report list view with one row per scanned registry Run value or startup file. The page
 * keeps each row's five cell texts itself and hands them to the control only through
 * LVN_GETDISPINFO. Each item's lParam is its TRow pointer, so sorting with CompareRows and reading
 * the selection go through rows rather than indices. A fill clears the view, builds each row with
 * a key for the background lookup, applies any info already known, then inserts the rows and sorts
 * again. Jobs lists the keys still unknown, and Update applies info that has arrived since.
 * Because the control holds raw pointers into rows_, the rows must outlive its items.
 */
#include "ui/entrypages.h"

#include <algorithm>
#include <unordered_set>

#include "core/cmdline.h"
#include "core/managedentries.h"
#include "win/widetext.h"

namespace {

// Indexed by TColumn, so the order must match colName through colStatus.
const wchar_t* const kCaptions[TEntryPage::kColumnCount] = {L"Name", L"Command", L"Location", L"Publisher", L"Status"};

std::wstring Wide(const std::string& Ansi) {
    return AnsiToWide(Ansi);
}

// Same rounding as ScaleToDpi: a stored width of 100 becomes 150 at 144 DPI.
int Scaled(int Pixels, int Dpi) {
    return MulDiv(Pixels, Dpi, 96);
}

}  // namespace

// Only the pointer is kept, so the Section string must outlive the page.
void TEntryPage::Create(HWND Parent, int Id, const char* Section) {
    section_ = Section;
    // Unicode, so that an entry whose name the ANSI code page cannot hold is shown as it is. The
    // window answers WM_NOTIFYFORMAT for it, so that its notifications come in UTF-16 too.
    view_ = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, 0, 0, Parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), GetModuleHandleA(nullptr), nullptr);
    // Header drag-drop reorders only what the user sees; the sub-item indices stay the ones set
    // below, so Cells stays indexed by TColumn.
    ListView_SetExtendedListViewStyle(view_, LVS_EX_FULLROWSELECT | LVS_EX_HEADERDRAGDROP | LVS_EX_LABELTIP);
    for (int i = 0; i < kColumnCount; ++i) {
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<wchar_t*>(kCaptions[i]);
        // The store's default is used as it is, with no DPI scaling here.
        column.cx = TCommandStore::kDefaultColumnWidth;
        column.iSubItem = i;
        SendMessageW(view_, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
}

// The items go before rows_ is emptied, so the view never holds an lParam to a freed row.
void TEntryPage::Clear() {
    SendMessageW(view_, LVM_DELETEALLITEMS, 0, 0);
    rows_.clear();
}

void TEntryPage::FillRunValues(TRegList& Values, TCommandList& Commands, const TEntryInfos& Infos) {
    // Turns Commands into a lookup and passes it to the general overload below.
    FillRunValues(
        Values, [&Commands](const TRegStartItem& Item) { return ManagedCommandOf(Commands, Item); }, Infos);
}

void TEntryPage::FillStartupFiles(TStartMenuList& Files,
                                  TCommandList& Commands,
                                  const TListPlaces& Places,
                                  const TEntryInfos& Infos) {
    FillStartupFiles(
        Files, [&Commands](const TStartMenuItem& Item) { return ManagedCommandOf(Commands, Item); }, Places, Infos);
}

void TEntryPage::FillRunValues(TRegList& Values, const TRunValueCommand& ManagedAs, const TEntryInfos& Infos) {
    Clear();
    rows_.reserve(static_cast<size_t>(Values.Count()));
    for (TRegStartItem* item : Values) {
        auto row = std::make_unique<TRow>();
        row->Item = item;
        row->Marks = item->Marks;
        // Items marked emNotAnsi keep their text in the wide fields; the others are converted from
        // the ANSI code page.
        const bool wide = item->Marks & emNotAnsi;
        row->Cells[colName] = wide ? AsWide(item->WideName) : Wide(item->Name);
        row->Cells[colCommand] = wide ? AsWide(item->WideData) : Wide(item->Data);
        row->Cells[colLocation] = Wide(RegItemLocation(*item));
        if (const TCommand* backAs = ManagedAs(*item)) {
            row->HasBackAs = true;
            row->BackAs = backAs->Caption;
        }
        // A RunOnceEx value may call a function of a DLL: the DLL is its program.
        row->Key = L"R" + (item->Key == rkRunOnceEx ? RunOnceExCommand<wchar_t>(row->Cells[colCommand])
                                                    : row->Cells[colCommand]);
        const auto known = Infos.find(row->Key);
        // An entry not found yet gets a default-constructed TEntryInfo, so its status is still
        // computed.
        Apply(*row, known != Infos.end() ? known->second : TEntryInfo{});
        rows_.push_back(std::move(row));
    }
    Insert();
}

void TEntryPage::FillStartupFiles(TStartMenuList& Files,
                                  const TStartupFileCommand& ManagedAs,
                                  const TListPlaces& Places,
                                  const TEntryInfos& Infos) {
    Clear();
    rows_.reserve(static_cast<size_t>(Files.Count()));
    for (TStartMenuItem* item : Files) {
        auto row = std::make_unique<TRow>();
        row->Item = item;
        row->File = true;
        row->Marks = item->Marks;
        row->Cells[colName] = (item->Marks & emNotAnsi) ? AsWide(item->WideName) : Wide(item->Name);
        // An out-of-range folder index leaves the command as the bare file name.
        const std::wstring folder = Places.HasStartupFolder(static_cast<size_t>(item->Folder))
                                        ? Wide(Places.StartupFolders[item->Folder])
                                        : std::wstring();
        // Until the shortcut is read, the file itself is what Windows starts.
        row->Cells[colCommand] = folder + row->Cells[colName];
        row->Cells[colLocation] = Wide(StartMenuItemLocation(*item, Places.OsKind));
        if (const TCommand* backAs = ManagedAs(*item)) {
            row->HasBackAs = true;
            row->BackAs = backAs->Caption;
        }
        // The key is made from the folder path plus name before Apply can swap the command for the
        // shortcut's target, so it stays the same across Update calls.
        row->Key = L"F" + row->Cells[colCommand];
        const auto known = Infos.find(row->Key);
        Apply(*row, known != Infos.end() ? known->second : TEntryInfo{});
        rows_.push_back(std::move(row));
    }
    Insert();
}

void TEntryPage::Apply(TRow& Row, const TEntryInfo& Info) {
    Row.Program = Info.Program;
    // Only file rows take the found Command, and only when it is non-empty; Run rows keep their
    // registry data.
    if (Row.File && !Info.Command.empty())
        Row.Cells[colCommand] = Info.Command;
    Row.Cells[colPublisher] = Info.Publisher;
    // The row keeps only the caption, so a temporary TCommand carrying just that caption is what
    // EntryStatus sees.
    TCommand backAs;
    backAs.Caption = Row.BackAs;
    Row.Cells[colStatus] = Wide(EntryStatus(Row.Marks, Row.HasBackAs ? &backAs : nullptr, Row.Program));
}

void TEntryPage::Insert() {
    // Sizes the view for all the rows before any of them are inserted.
    SendMessageW(view_, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows_.size()), 0);
    int index = 0;
    for (const auto& row : rows_) {
        // Records the fill order, which CompareRows uses to break ties.
        row->Order = static_cast<size_t>(index);
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = index++;
        item.pszText = LPSTR_TEXTCALLBACKW;
        item.lParam = reinterpret_cast<LPARAM>(row.get());
        const int at = static_cast<int>(SendMessageW(view_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        // Column 0 gets its callback through the item itself; columns 1 and up are each set to a
        // callback here.
        for (int column = 1; column < kColumnCount; ++column) {
            LVITEMW cell = {};
            cell.iSubItem = column;
            cell.pszText = LPSTR_TEXTCALLBACKW;
            SendMessageW(view_, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&cell));
        }
    }
    // Keeps the sort chosen before the fill.
    if (sortColumn_ >= 0)
        Sort();
}

std::vector<TEntryInfoJob> TEntryPage::Jobs(const TEntryInfos& Known) const {
    std::vector<TEntryInfoJob> jobs;
    std::unordered_set<std::wstring> asked;
    for (const auto& row : rows_) {
        // Skips keys that are already known, and produces one job for duplicate keys, such as two
        // Run values with the same data.
        if (Known.count(row->Key) || !asked.insert(row->Key).second)
            continue;
        // substr(1) drops the R or F prefix, leaving the command or path to look up.
        jobs.push_back({row->Key, row->File, row->Key.substr(1)});
    }
    return jobs;
}

void TEntryPage::Update(const TEntryInfos& Infos) {
    bool changed = false;
    for (const auto& row : rows_) {
        const auto found = Infos.find(row->Key);
        // A row is skipped when nothing shown would change; a file row's command counts only when
        // the info carries a non-empty one, as in Apply.
        if (found == Infos.end() ||
            (found->second.Program == row->Program && found->second.Publisher == row->Cells[colPublisher] &&
             (!row->File || found->second.Command.empty() || found->second.Command == row->Cells[colCommand])))
            continue;
        Apply(*row, found->second);
        changed = true;
    }
    if (!changed)
        return;
    // A page sorted by a cell the look fills in is sorted again, or its order would be that of
    // the texts it had before.
    if (sortColumn_ == colCommand || sortColumn_ == colPublisher || sortColumn_ == colStatus)
        Sort();
    // No erase is needed: repainting asks the callbacks again and gets the new texts.
    InvalidateRect(view_, nullptr, FALSE);
}

std::vector<void*> TEntryPage::SelectedItems() const {
    std::vector<void*> items;
    int index = -1;
    // Starting from -1, each call returns the next selected index after the previous one, and -1
    // when there are no more.
    while ((index = static_cast<int>(SendMessageW(view_, LVM_GETNEXTITEM, index, LVNI_SELECTED))) >= 0) {
        LVITEMW item = {};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        if (SendMessageW(view_, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) && item.lParam)
            items.push_back(reinterpret_cast<TRow*>(item.lParam)->Item);
    }
    return items;
}

// Linear search over the rows, comparing the entry pointers.
const TEntryPage::TRow* TEntryPage::RowOf(const void* Item) const {
    for (const auto& row : rows_)
        if (row->Item == Item)
            return row.get();
    return nullptr;
}

TProgramState TEntryPage::ProgramOf(const void* Item) const {
    const TRow* row = RowOf(Item);
    return row ? row->Program : TProgramState::Unknown;
}

std::wstring TEntryPage::CellOf(const void* Item, int Column) const {
    const TRow* row = RowOf(Item);
    // A column out of range, or an entry with no row, gives an empty string.
    return row && Column >= 0 && Column < kColumnCount ? row->Cells[Column] : std::wstring();
}

bool TEntryPage::OnNotify(NMHDR* Header, LRESULT& Result) {
    // Leaves other controls' notifications to the caller.
    if (Header->hwndFrom != view_)
        return false;
    Result = 0;
    switch (Header->code) {
        case LVN_GETDISPINFOW: {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(Header);
            const auto* row = reinterpret_cast<const TRow*>(info->item.lParam);
            if ((info->item.mask & LVIF_TEXT) && row && info->item.iSubItem >= 0 &&
                info->item.iSubItem < kColumnCount && info->item.cchTextMax > 0) {
                const std::wstring& text = row->Cells[info->item.iSubItem];
                // Copies at most cchTextMax-1 characters and always terminates: a 300-character
                // path in a 260-character buffer is cut to 259.
                const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(info->item.cchTextMax) - 1);
                std::copy_n(text.data(), n, info->item.pszText);
                info->item.pszText[n] = L'\0';
            }
            return true;
        }
        case LVN_GETDISPINFOA: {
            // A list view whose notifications came in ANSI after all: the text in the code page.
            auto* info = reinterpret_cast<NMLVDISPINFOA*>(Header);
            const auto* row = reinterpret_cast<const TRow*>(info->item.lParam);
            if ((info->item.mask & LVIF_TEXT) && row && info->item.iSubItem >= 0 &&
                info->item.iSubItem < kColumnCount && info->item.cchTextMax > 0) {
                std::string text;
                // The same truncation as above, applied to the converted bytes.
                WideToAnsi(row->Cells[info->item.iSubItem], text);
                const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(info->item.cchTextMax) - 1);
                std::copy_n(text.data(), n, info->item.pszText);
                info->item.pszText[n] = '\0';
            }
            return true;
        }
        case LVN_COLUMNCLICK: {
            const int column = reinterpret_cast<NMLISTVIEW*>(Header)->iSubItem;
            // Clicking the sorted column flips the direction; clicking any other column starts
            // ascending.
            SortBy(column, column == sortColumn_ ? !sortReverse_ : false);
            return true;
        }
        default: return false;
    }
}

void TEntryPage::SortBy(int Column, bool Reverse) {
    if (Column < 0 || Column >= kColumnCount)
        return;
    sortColumn_ = Column;
    sortReverse_ = Reverse;
    Sort();
}

int CALLBACK TEntryPage::CompareRows(LPARAM A, LPARAM B, LPARAM Page) {
    const auto* page = reinterpret_cast<const TEntryPage*>(Page);
    const auto* a = reinterpret_cast<const TRow*>(A);
    const auto* b = reinterpret_cast<const TRow*>(B);
    // Without case, as Windows compares names and paths; the same order in every locale.
    const std::wstring& x = a->Cells[page->sortColumn_];
    const std::wstring& y = b->Cells[page->sortColumn_];
    // CompareStringOrdinal returns CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN (1, 2, 3), so
    // subtracting CSTR_EQUAL gives -1, 0 or 1.
    const int order =
        CompareStringOrdinal(x.c_str(), static_cast<int>(x.size()), y.c_str(), static_cast<int>(y.size()), TRUE) -
        CSTR_EQUAL;
    // Equal cells keep the list's own order, so that every sort is the same for the same rows.
    if (order == 0)
        return a->Order < b->Order ? -1 : a->Order > b->Order ? 1 : 0;
    return page->sortReverse_ ? -order : order;
}

void TEntryPage::Sort() {
    // LVM_SORTITEMS passes wParam to the callback as its third argument and each item's lParam as
    // the first two; that is how CompareRows gets the page and its rows.
    SendMessageW(view_, LVM_SORTITEMS, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&CompareRows));
    ShowSortArrow();
}

void TEntryPage::ShowSortArrow() {
    HWND header = reinterpret_cast<HWND>(SendMessageW(view_, LVM_GETHEADER, 0, 0));
    for (int i = 0; i < kColumnCount; ++i) {
        HDITEMW item = {};
        item.mask = HDI_FORMAT;
        SendMessageW(header, HDM_GETITEMW, i, reinterpret_cast<LPARAM>(&item));
        // Both arrow flags are cleared on every column, so only the sorted column shows an arrow.
        item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
        if (i == sortColumn_)
            item.fmt |= sortReverse_ ? HDF_SORTDOWN : HDF_SORTUP;
        SendMessageW(header, HDM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
}

TCommandStore::TColumnWidths TEntryPage::Widths(int Dpi) const {
    TCommandStore::TColumnWidths widths(kColumnCount);
    for (int i = 0; i < kColumnCount; ++i)
        widths[i] = MulDiv(static_cast<int>(SendMessageW(view_, LVM_GETCOLUMNWIDTH, i, 0)), 96, Dpi);
    return widths;
}

void TEntryPage::SetWidths(const TCommandStore::TColumnWidths& Widths, int Dpi) {
    // Extra stored widths are ignored, and a column with no stored width keeps the width it has.
    for (int i = 0; i < kColumnCount && i < static_cast<int>(Widths.size()); ++i)
        SendMessageW(view_, LVM_SETCOLUMNWIDTH, i, Scaled(Widths[i], Dpi));
}
