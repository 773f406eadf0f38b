// Resource and control identifiers of Encodora; used by the .rc and the code.
#pragma once

#define IDI_ENCODORA 1

#define IDD_MAIN 1
#define IDD_ABOUT 3

#define IDC_PROMPT 101
#define IDC_ABOUT 102
#define IDC_OPEN 103
// Posted to the main dialog at start-up when the command line names a file.
#define IDC_COMMAND_LINE_FILE 199

#define IDC_VERSION 301
#define IDC_ABOUT_SUITE 302
#define IDC_ICON_STATIC -1
