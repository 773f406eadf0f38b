// The commands on the open disk as a whole: Check Disk, with its dialog of
// findings and its Fix, and Save Songs as MIDI Files. Each takes the main
// window and finds the state from it.
#pragma once

#include <windows.h>

#include <string>

#include "diskcheck.h"
#include "state.h"

namespace flopdex {

// Ctrl+K: checks the open disk and shows the findings in the Check Disk
// dialog; its Fix writes the repairs under the folder's lock and the list
// is read again.
void checkDisk(HWND main);
// Ctrl+M: the folder browser, then saveSongsTo the folder chosen.
void saveSongsAsMidi(HWND main);
// Every song of the open disk as a MIDI file in `folder`, in play order;
// files that stand are replaced only after one question (default No), and
// a box ends it with how many were saved and what was not.
void saveSongsTo(HWND main, const std::string& folder);

// The texts of the Check Disk dialog.
inline constexpr char kHealthyText[] = "Nothing was found: the disk is healthy.";
inline constexpr char kHealthyNowText[] = "The disk is healthy now.";
inline constexpr char kMidiFolderPrompt[] = "Select the folder for the MIDI files";
inline constexpr char kNoSongsText[] = "The disk holds no songs.";
// The summary above the findings, before Fix and after it (`left`: what a
// check after the repair still finds).
std::string checkSummary(const DiskCheck& check);
std::string fixSummary(const DiskCheck& check, size_t left);

}  // namespace flopdex
