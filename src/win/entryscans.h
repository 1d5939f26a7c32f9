// The scans behind the "Registry Items" and "Start Menu Items" pages: what Windows would start at
// logon, read into the entry lists.
#pragma once

#include "core/commands.h"
#include "core/listplaces.h"
#include "core/scannedentries.h"

class TRegistry;

// Replaces List with the values of the Run keys of HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and, on
// 64-bit Windows, HKEY_LOCAL_MACHINE's 32-bit view (Root HKLM32_ROOT), read through Registry,
// which is left with the HKEY_LOCAL_MACHINE Run key of the native view open. A key that cannot be
// opened gives no entries. A value that cannot start a program (a type other than a string, with
// data) is passed over. A value Task Manager has disabled gets the mark emDisabledInWindows.
void LoadRegList(TRegList& List, TRegistry& Registry);

// Replaces List with the files of every Startup folder of Places, desktop.ini left out; a file
// Task Manager has disabled gets the mark emDisabledInWindows.
void LoadStartMenuList(TStartMenuList& List, const TListPlaces& Places);

// Whether Task Manager keeps a registry command's Run value disabled, as its StartupApproved value
// (read only) says now; false for every other command. Registry's open key is not kept.
bool IsDisabledInWindows(TRegistry& Registry, const TCommand& Command);
