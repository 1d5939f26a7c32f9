#include "win/installreport.h"

#include <windows.h>

void ReportCommandListRefused(const std::string& Why) {
    const std::string text = "Velmora cannot install the prepared command list: " + Why;
    if (HANDLE log = RegisterEventSourceA(nullptr, "Velmora")) {
        const char* strings[] = {text.c_str()};
        ReportEventA(log, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
        DeregisterEventSource(log);
    }
    // A program without a console has no standard error unless whoever started it gave one.
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) {
        const std::string line = text + "\r\n";
        DWORD written = 0;
        WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}
