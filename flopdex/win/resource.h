// Identifiers of Flopdex's resources, commands and controls. Shared by the
// window code and the .rc files; keep it to #define and #include lines so
// that windres can read it.
#pragma once

// ---- Icons, bitmaps, cursors ----
#define IDI_FLOPDEX 1

// Posted by the playback thread when a song has played to its end.
#define WM_FLOPDEX_PLAYED 0x8001
// Posted at creation to open the place named on the command line.
#define WM_FLOPDEX_OPENSTART 0x8002
#define IDB_ROWIMAGES 1
#define IDC_DRAGCURSOR 1

// ---- Dialogs ----
#define IDD_SONGPROPS 1
#define IDD_DISKTITLE 2
#define IDD_SETFILETIME 3
#define IDD_ABOUT 4
#define IDD_CHECKDISK 10

// ---- Child windows of the main window ----
#define IDW_TOOLBAR 1
#define IDW_TITLEBAR 2
#define IDW_STATUSBAR 3
#define IDW_LIST 4

// ---- Commands (also the string ids of their status-bar help) ----
#include "commandids.h"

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

// ---- New Disk Image dialog ----
#define IDD_NEWIMAGE 20
#define IDC_NI_1440K 501
#define IDC_NI_720K 502
#define IDC_NI_LABEL 503

// ---- About box ----
#define IDC_ABOUT_NAME 401

// ---- Check Disk dialog ----
#define IDC_CD_SUMMARY 601
#define IDC_CD_LIST 602
#define IDC_CD_FIX 603
