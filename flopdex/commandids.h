// The command identifiers of Flopdex's menus and toolbar, which are
// also the numbers of their status-bar help strings. Shared by the portable
// command table and the resources; only #define lines, so that windres can
// read it.
#pragma once

#define IDM_CREATEINDEX 100
#define IDM_DISKTITLE 101
#define IDM_REBUILDINDEX 102
#define IDM_DELETEINDEX 103
#define IDM_SONGPROPERTIES 110
#define IDM_PLAYSONG 111
#define IDM_REMOVESONGS 112
#define IDM_RENAMESONG 113
#define IDM_ADDSONGS 120
#define IDM_DELETEFILES 121
#define IDM_RENAMEFILE 122
#define IDM_SETFILETIME 123
// Offered first in the context menu while a song plays.
#define IDM_STOPSONG 114
#define IDM_OPEN 1001
// Not in the selection masks: every context menu ends with it.
#define IDM_HELP 130
// The menu bar's own commands, always enabled.
#define IDM_ABOUT 131
#define IDM_REFRESH 1002
#define IDM_EXIT 1003
// The disk's own commands of the menu bar, always enabled.
#define IDM_CHECKDISK 1010
#define IDM_SAVEMIDI 1011
// Disk images: the menu bar's own commands, always enabled.
#define IDM_OPENIMAGE 1020
#define IDM_NEWIMAGE 1021
