// The main window's "Start Menu Items" and "Registry Items" pages: report list views with the
// columns Name, Command, Location, Publisher and Status, one row per entry. A row carries its
// entry (the scanned item), never its position, so that a page sorted by any column still manages,
// removes and reports exactly the entries the user selected. A click on a column's header sorts
// by it, a second click the other way. Cells are given to the list view when it draws them
// (LPSTR_TEXTCALLBACK), so that a thousand rows go in at once and the cells that a background
// look fills in later (the program's publisher, whether it exists, a shortcut's target) change
// without the rows being made again.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/entrycolumns.h"
#include "core/listplaces.h"
#include "core/scannedentries.h"
#include "win/commandstore.h"
#include "win/entryinfo.h"

class TEntryPage {
public:
    enum TColumn : int { colName, colCommand, colLocation, colPublisher, colStatus, kColumnCount };

    // The list view as a child of Parent with the control id Id, its columns Scale(Widths[i])
    // wide. Section is where options.ini keeps the widths.
    void Create(HWND Parent, int Id, const char* Section);
    HWND Handle() const { return view_; }
    const char* Section() const { return section_; }

    // The rows, made again from the lists: one per entry, with what the background look found so
    // far (Infos, by the entry's key). The sort chosen last stays.
    void FillRunValues(TRegList& Values, TCommandList& Commands, const TEntryInfos& Infos);
    void FillStartupFiles(TStartMenuList& Files,
                          TCommandList& Commands,
                          const TListPlaces& Places,
                          const TEntryInfos& Infos);
    // The same where the command an entry came back as may be in any of several lists: ManagedAs
    // finds it (nullptr for none).
    using TRunValueCommand = std::function<const TCommand*(const TRegStartItem& Item)>;
    using TStartupFileCommand = std::function<const TCommand*(const TStartMenuItem& Item)>;
    void FillRunValues(TRegList& Values, const TRunValueCommand& ManagedAs, const TEntryInfos& Infos);
    void FillStartupFiles(TStartMenuList& Files,
                          const TStartupFileCommand& ManagedAs,
                          const TListPlaces& Places,
                          const TEntryInfos& Infos);
    void Clear();

    // What the background look needs to find for the rows, and the rows it found something for.
    std::vector<TEntryInfoJob> Jobs(const TEntryInfos& Known) const;
    void Update(const TEntryInfos& Infos);

    // The entries the selected rows carry, in the rows' order.
    std::vector<void*> SelectedItems() const;
    // What is known of an entry's program (Unknown until the look has found it).
    TProgramState ProgramOf(const void* Item) const;
    // The row's text in a column, for the questions that name entries.
    std::wstring CellOf(const void* Item, int Column) const;

    // The list view's notifications: the cells it asks for and the header clicks. True when
    // handled, with Result the answer.
    bool OnNotify(NMHDR* Header, LRESULT& Result);
    void SortBy(int Column, bool Reverse);

    // In 96-DPI pixels through Unscale / from them through Scale.
    TCommandStore::TColumnWidths Widths(int Dpi) const;
    void SetWidths(const TCommandStore::TColumnWidths& Widths, int Dpi);

private:
    struct TRow {
        void* Item = nullptr;
        std::wstring Key;  // the background look's key: "R" + Run data, "F" + the file's path
        std::wstring Cells[kColumnCount];
        uint32_t Marks = 0;
        std::string BackAs;  // the caption of the command the entry came back as
        bool HasBackAs = false;
        TProgramState Program = TProgramState::Unknown;
        bool File = false;
        size_t Order = 0;  // its place in the list's own order
    };
    void Apply(TRow& Row, const TEntryInfo& Info);
    void Insert();
    void Sort();
    void ShowSortArrow();
    const TRow* RowOf(const void* Item) const;
    static int CALLBACK CompareRows(LPARAM A, LPARAM B, LPARAM Page);

    HWND view_ = nullptr;
    const char* section_ = "";
    std::vector<std::unique_ptr<TRow>> rows_;
    int sortColumn_ = -1;  // -1: the list's own order
    bool sortReverse_ = false;
};
