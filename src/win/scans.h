// The scans behind the "Registry Items" and "Start Menu Items" pages: what Windows would start at
// logon, read into the entry lists.
#pragma once

#include "core/entries.h"

class TRegistry;

// Replaces List with the values of the Run keys of HKEY_CURRENT_USER and then
// HKEY_LOCAL_MACHINE, read through Registry, which is left with the HKEY_LOCAL_MACHINE Run key
// open. A key that cannot be opened gives no entries. A value that cannot start a program (a
// type other than a string, with data) is passed over.
void LoadRegList(TRegList& List, TRegistry& Registry);

// Replaces List with the files of every Startup folder, desktop.ini left out.
void LoadStartMenuList(TStartMenuList& List);
