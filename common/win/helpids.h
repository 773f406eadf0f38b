// Resource identifiers of the shared help window, which every program's .rc
// carries through helpwindow.rc. Only #define lines, so that windres reads it.
#pragma once

#define IDD_SUITE_HELP 900
#define IDR_SUITE_HELP_TEXT 900
#define IDC_SUITE_HELP_TEXT 901
