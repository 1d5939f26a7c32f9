/*
 * Reports a refused command list to the Application event log and, when one is open, to standard
 * error, and keeps or clears the uninstall check's answer in the registry. RecordRestoreCheck
 * works in the current user's hive, while ForgetRestoreCheck clears the same key and value under
 * HKEY_USERS for a given user SID.
 */
#include "win/installreport.h"

#include <windows.h>

void ReportCommandListRefused(const std::string& Why) {
    const std::string text = "Velmora cannot install the prepared command list: " + Why;
    // If the event source cannot be registered, no event is written and only standard error is
    // tried.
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
        // Neither the result nor a short write is checked: the report is best effort.
        WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

void RecordRestoreCheck(const std::string& Why) {
    if (Why.empty()) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kRestoreCheckKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, kRestoreCheckValue);
            RegCloseKey(key);
        }
        // The key was Velmora's only for this answer.
        RegDeleteKeyA(HKEY_CURRENT_USER, kRestoreCheckKey);
        return;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRestoreCheckKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // The size counts the terminating null, as REG_SZ data should.
    RegSetValueExA(key, kRestoreCheckValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(Why.c_str()),
                   static_cast<DWORD>(Why.size() + 1));
    RegCloseKey(key);
}

void ForgetRestoreCheck(const std::string& UserSid) {
    // Without a SID the path would start at the root of HKEY_USERS, so nothing is touched.
    if (UserSid.empty())
        return;
    const std::string key = UserSid + "\\" + kRestoreCheckKey;
    RegDeleteKeyValueA(HKEY_USERS, key.c_str(), kRestoreCheckValue);
    // The key was Velmora's only for this answer.
    RegDeleteKeyA(HKEY_USERS, key.c_str());
}
