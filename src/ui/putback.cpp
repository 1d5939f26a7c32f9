/*
 * Shows the kept entries in a report list whose row parameter is each entry's index in Kept, and
 * lets the user pick some to put back. Execute stores pointers to its arguments before ShowModal,
 * so OnInit can fill the list from them and OnCommand can map selected rows back to entries. Put
 * back copies the selected entries into chosen_ and ends the dialog with OK, and Execute returns
 * that vector.
 */
#include "ui/putback.h"

#include "core/entrycolumns.h"
#include "win/publisher.h"
#include "win/widetext.h"

namespace {

constexpr int kClientWidth = 700;
constexpr int kClientHeight = 300;

// Where a kept entry goes back to, as the entry pages name places.
std::string LocationOf(const TRemovedEntry& Entry, const TListPlaces& Places) {
    // A Run value's Origin is read as its registry root; for any other kind it is the Start menu
    // folder number, narrowed to int32_t.
    if (Entry.Kind == TRemovedKind::RunValue) {
        TRegStartItem item;
        item.Root = Entry.Origin;
        return RegItemLocation(item);
    }
    TStartMenuItem item;
    item.Folder = static_cast<int32_t>(Entry.Origin);
    return StartMenuItemLocation(item, Places.OsKind);
}

}  // namespace

// The stored pointers are only valid during this call. chosen_ is cleared so that a second Execute
// starts empty.
std::vector<TKeptEntry> TFPutBack::Execute(const std::vector<TKeptEntry>& Kept, const TListPlaces& Places) {
    kept_ = &Kept;
    places_ = &Places;
    chosen_.clear();
    // Close or Escape end with kResultCancel, so nothing is returned even if rows were selected.
    if (ShowModal(kClassName, "Put back removed entries", kClientWidth, kClientHeight) != kResultOK)
        return {};
    return chosen_;
}

bool TFPutBack::OnInit() {
    AddControl("STATIC",
               "Velmora keeps what it removed from Windows' startup places. Choose the entries to put back where "
               "they were:",
               WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 8, 8, kClientWidth - 16, 30, -1);
    HWND list = AddControl(WC_LISTVIEWA, "", WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, 8, 40,
                           kClientWidth - 16, kClientHeight - 84, IDC_LVKEPT, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
    const char* captions[] = {"Name", "Command", "Location", "Removed", "Why"};
    // "Location" fits "HKLM Run (32-bit)" and "Removed" a whole time, "2026-12-18 23:59:59".
    const int widths[] = {110, 160, 120, 125, 160};
    for (int i = 0; i < 5; ++i) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char*>(captions[i]);
        column.cx = Scale(widths[i]);
        column.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    int row = 0;
    for (const TKeptEntry& kept : *kept_) {
        const TRemovedEntry& e = kept.Entry;
        // A Run value shows the command text taken from its data; any other entry shows its folder
        // followed directly by its name.
        const std::wstring command =
            e.Kind == TRemovedKind::RunValue ? AsWide(RunValueText(e.Data)) : AnsiToWide(e.Folder + e.Name);
        const std::wstring cells[] = {AnsiToWide(e.Name), command, AnsiToWide(LocationOf(e, *places_)),
                                      AnsiToWide(e.When), AnsiToWide(e.Why)};
        LVITEMW item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = row;
        item.pszText = const_cast<wchar_t*>(cells[0].c_str());
        // The row's parameter is its index in kept_, so OnCommand finds the entry by this value,
        // not by the row's position.
        item.lParam = row;
        // Sub-item texts go to the index the list reports for the new row, which need not equal
        // row.
        const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        for (int i = 1; i < 5; ++i) {
            LVITEMW cell = {};
            cell.iSubItem = i;
            cell.pszText = const_cast<wchar_t*>(cells[i].c_str());
            SendMessageW(list, LVM_SETITEMTEXTW, at, reinterpret_cast<LPARAM>(&cell));
        }
        ++row;
    }
    AddControl("BUTTON", "&Put back", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kClientWidth - 176, kClientHeight - 33,
               80, 25, IDC_BPUTBACK);
    AddControl("BUTTON", "Close", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, kClientWidth - 88, kClientHeight - 33, 80,
               25, IDCANCEL);
    return true;
}

bool TFPutBack::OnCommand(int Id, int Code, HWND Control) {
    if (Id != IDC_BPUTBACK || Code != BN_CLICKED)
        return false;
    HWND list = Item(IDC_LVKEPT);
    int index = -1;
    // Starting at -1 finds the first selected row; each call continues after index, and -1 ends
    // the loop.
    while ((index = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, index, LVNI_SELECTED))) >= 0) {
        LVITEMA item = {};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        if (SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) && item.lParam >= 0 &&
            static_cast<size_t>(item.lParam) < kept_->size())
            chosen_.push_back((*kept_)[static_cast<size_t>(item.lParam)]);
    }
    // With no row selected the dialog stays open.
    if (!chosen_.empty())
        End(kResultOK);
    return true;
}
