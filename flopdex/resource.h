// Identifiers of Flopdex's resources, commands and controls. Shared by the
// code and the .rc files; keep it free of anything but #define lines so
// that windres can read it.
#pragma once

// ---- Icons, bitmaps, cursors ----
#define IDI_FLOPDEX 1
#define IDB_ROWIMAGES 1
#define IDC_DRAGCURSOR 1

// ---- Dialogs ----
#define IDD_SONGPROPS 1
#define IDD_DISKTITLE 2
#define IDD_SETFILETIME 3

// ---- Child windows of the main window ----
#define IDW_TOOLBAR 1
#define IDW_TITLEBAR 2
#define IDW_STATUSBAR 3
#define IDW_LIST 4

// ---- Commands (also the string ids of their status-bar help) ----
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
#define IDM_OPEN 1001

// ---- Disk Title dialog ----
#define IDC_DISKTITLE_EDIT 201

// ---- Song Properties dialog ----
#define IDC_SP_FILENAME 101
#define IDC_SP_FILEEXT 102
#define IDC_SP_COMMENT 103
#define IDC_SP_TITLE1 104
#define IDC_SP_TITLE2 105
#define IDC_SP_CENTRE 106
#define IDC_SP_SOLO 107
#define IDC_SP_LRSPLIT 108
#define IDC_SP_ENSEMBLE 109
#define IDC_SP_WRITEPROTECT 110
#define IDC_SP_BEFORE 111
#define IDC_SP_BEFORE_SPIN 112
#define IDC_SP_AFTER 113
#define IDC_SP_AFTER_SPIN 114
#define IDC_SP_DURATION 115

// ---- Set File Time dialog ----
#define IDC_FT_DAY 301
#define IDC_FT_MONTH 302
#define IDC_FT_YEAR 303
#define IDC_FT_HOUR 304
#define IDC_FT_MINUTE 305
#define IDC_FT_SECOND 306
#define IDC_FT_NOW 3
