// Resource, command and control identifiers of Decodora, shared by the
// code and decodora.rc.
#pragma once

#define IDI_DECODORA 1
#define IDM_MAINMENU 2
#define IDD_ABOUT 4

// Commands; the string of the same id is the command's menu help.
#define IDM_OPEN 33
#define IDM_EXIT 36
#define IDM_HELPTOPICS 37
#define IDM_ABOUT 38

// Menu help of the drop-down menus: IDS_FILE_MENU + the menu's position.
#define IDS_FILE_MENU 17
#define IDS_HELP_MENU 18

// Tooltips: the command id plus IDS_TOOLTIP_BASE.
#define IDS_TOOLTIP_BASE 128
#define IDS_OPEN_TIP 161

#define IDC_STATUSBAR 240
#define IDC_TOOLBAR 241
#define IDC_ABOUT_VERSION 1001

#define IDA_MAIN 5

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
