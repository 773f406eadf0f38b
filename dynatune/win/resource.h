// Identifiers of Dynatune's resources, controls and private message; shared
// by the .rc file and the code.
#pragma once

#define IDI_DYNATUNE 1
#define IDD_MAIN 1
#define IDD_ABOUT 2

// Buttons.
#define IDC_SAVE 1
#define IDC_CLOSE 2
#define IDC_RESTORE 10
#define IDC_OPEN 11
#define IDC_ABOUT 107
#define IDC_ABOUT_OK 1

// Graph, bars, fields, check box, text box.
#define IDC_GRAPH 100
#define IDC_MINBAR 101
#define IDC_MAXBAR 102
#define IDC_LOWEST 103
#define IDC_HIGHEST 104
#define IDC_NOTES 105
#define IDC_SMOOTHED 106
#define IDC_SONGTEXT 108
#define IDC_ABOUT_SUITE 109

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// The private open-file message (WM_USER) and the tag its word parameter
// must carry, "DYNA" with the first letter in the most significant byte.
// WM_USER is also the dialog manager's DM_GETDEFID, hence the tag.
#define WM_DYNATUNE_OPEN 0x0400
#define DYNATUNE_OPEN_TAG 0x44594E41

#define DYNATUNE_CLASS "DYNATUNE"
