// Resource identifiers of Velm.exe, shared by the .rc files and the code.
#pragma once

// The program's icon (also the logo of the About box).
#define IDI_VELM 1

// 32 x 32 pictures of the picture buttons.
#define IDP_MVUP 101
#define IDP_MVDN 102
#define IDP_UNMAN 103
#define IDP_MAN 104
#define IDP_DELETE 105
#define IDP_NEWPROG 106
#define IDP_NEWCOM 107
#define IDP_OK 108
#define IDP_CANCEL 109

// Larger pictures of the About box.
#define IDP_LOGO 120
#define IDP_HOMEPAGE 121

// Menus and dialogs.
#define IDM_MAIN 200
#define IDM_OPEN1 201
#define IDM_SAVECOMMANDSAS1 202
#define IDM_EXIT1 203
#define IDM_HELP2 204
#define IDM_ABOUT1 205
#define IDM_CHECKFORUPDATES1 206
#define IDM_LASTLOGON1 207
#define IDM_REMOVEENTRY1 208
#define IDM_PUTBACK1 209
