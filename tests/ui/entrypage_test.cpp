// An entry page in a window of its own: a page sorted by a cell that the look off the window's
// thread fills in is sorted again when the texts arrive, and its rows still carry their entries.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "core/windowsplaces.h"
#include "support/wintest.h"
#include "ui/entrypages.h"
#include "ui/window.h"

using namespace wintest;

namespace {

// Gives the page its notifications, in UTF-16, as the main window does.
class PageHost : public BaseWindow<PageHost> {
public:
    bool Create() {
        if (!CreateWindowOf("VelmTestPageHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 100, 100, 600, 300))
            return false;
        page.Create(Window(), 1003, "Registry Items Columns");
        MoveWindow(page.Handle(), 0, 0, 580, 260, TRUE);
        return true;
    }
    TEntryPage page;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_NOTIFYFORMAT)
            return NFR_UNICODE;
        LRESULT result = 0;
        if (msg == WM_NOTIFY && page.OnNotify(reinterpret_cast<NMHDR*>(lParam), result))
            return result;
        return Default(msg, wParam, lParam);
    }
};

std::wstring CellText(HWND View, int Row, int Column) {
    wchar_t text[512] = {};
    LVITEMW item = {};
    item.iSubItem = Column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(View, LVM_GETITEMTEXTW, Row, reinterpret_cast<LPARAM>(&item));
    return text;
}

std::vector<std::wstring> ColumnOf(HWND View, int Column) {
    std::vector<std::wstring> cells;
    for (int i = 0, n = static_cast<int>(SendMessageW(View, LVM_GETITEMCOUNT, 0, 0)); i < n; ++i)
        cells.push_back(CellText(View, i, Column));
    return cells;
}

TEST(EntryPage, APageSortedByACellTheLookFillsInIsSortedAgainWhenItArrives) {
    PageHost host;
    ASSERT_TRUE(host.Create());
    TRegList values;
    values.AddItem("First", "C:\\Tools\\first.exe", HKCU_ROOT);
    values.AddItem("Second", "C:\\Tools\\second.exe", HKCU_ROOT);
    values.AddItem("Third", "C:\\Tools\\third.exe", HKCU_ROOT);
    TCommandList commands;
    host.page.FillRunValues(values, commands, TEntryInfos{});
    const HWND view = host.page.Handle();
    using Cells = std::vector<std::wstring>;
    EXPECT_EQ(ColumnOf(view, TEntryPage::colName), (Cells{L"First", L"Second", L"Third"}));

    for (const int column : {int(TEntryPage::colPublisher), int(TEntryPage::colStatus)}) {
        SCOPED_TRACE(column);
        host.page.SortBy(column, false);
        // Nothing known yet: every cell is empty, the list's own order stays.
        EXPECT_EQ(ColumnOf(view, TEntryPage::colName), (Cells{L"First", L"Second", L"Third"}));

        TEntryInfos infos;
        infos[L"RC:\\Tools\\first.exe"] = {L"", TProgramState::Found, L"Zeta Ltd; not signed"};
        infos[L"RC:\\Tools\\second.exe"] = {L"", TProgramState::NotFound, L""};
        infos[L"RC:\\Tools\\third.exe"] = {L"", TProgramState::Found, L"Alpha Inc; not signed"};
        host.page.Update(infos);
        const Cells expected = column == TEntryPage::colPublisher ? Cells{L"Second", L"Third", L"First"}
                                                                  : Cells{L"First", L"Third", L"Second"};
        EXPECT_EQ(ColumnOf(view, TEntryPage::colName), expected);

        // The rows carry their entries: the first row now is the entry it shows.
        ListView_SetItemState(view, -1, 0, LVIS_SELECTED);
        ListView_SetItemState(view, 0, LVIS_SELECTED, LVIS_SELECTED);
        const std::vector<void*> selected = host.page.SelectedItems();
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(static_cast<TRegStartItem*>(selected[0])->Name, std::string(expected[0].begin(), expected[0].end()));

        // Back to nothing known, for the next column.
        host.page.FillRunValues(values, commands, TEntryInfos{});
    }
    host.page.Clear();
    DestroyWindow(host.Window());
}

}  // namespace
