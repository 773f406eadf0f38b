// Disk images and dropped files in Flopdex's window: Open Disk Image and
// New Disk Image with their dialogs, and files dropped on the window,
// copied into the open folder or image (a MIDI file encoded into a song on
// the way, as Encodora names and encodes it). The commands take the main
// window and find the state from it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "fat12.h"

namespace flopdex {

inline constexpr char kImageFilter[] =
    "Disk Images (*.img, *.ima)\0*.img;*.ima\0All Files (*.*)\0*.*\0";
inline constexpr char kNewImageCaption[] = "New Disk Image";
// The question before a file that stands is replaced by a new one.
inline constexpr char kReplaceQuestionEnd[] = "Replace it?";

// IDM_OPENIMAGE: the Open dialog for an image, which then opens.
void openImageCommand(HWND main);
// IDM_NEWIMAGE: the Save dialog for the new image's name (a file there is
// replaced only after a question, No by default), the size and label
// dialog, then the blank image made and opened.
void newImageCommand(HWND main);
// The size and label dialog: IDOK with its choice, IDCANCEL.
INT_PTR runNewImageDialog(HWND main, files::fat12::Size& size, std::string& label);
// Makes a blank image at `path` (replacing a file there only with
// `replace`) and opens it; false, told, when it could not be made.
bool makeImage(HWND main, const std::string& path, files::fat12::Size size,
               const std::string& label, bool replace);

// WM_DROPFILES: the files copied into the open place, each in one job, a
// .mid, .midi or .kar file encoded into a song; a name that stands is
// replaced only after a question (Replace, Skip, and Cancel for the rest
// when several were dropped). The list is read again after, and songs
// named otherwise than their MIDI files (SONG~1.FIL) are told.
void dropFiles(HWND main, HDROP drop);
void dropPaths(HWND main, const std::vector<std::string>& paths);

}  // namespace flopdex
