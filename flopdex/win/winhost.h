// The platform under Flopdex's core on Windows: the OEM and ANSI code
// pages and the error box that every command shows its failures in. Files
// are the files module's, over the state's FileOps, in the open folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "diskindex.h"
#include "files.h"

namespace flopdex {

struct FlopdexState;

const TextConv& windowsText();
// The core's host for a main window's state: the state's files, boxes
// owned by the main window, and a save of PIANODIR.FIL shown in the index
// row.
IndexHost makeIndexHost(FlopdexState& state);
// The host's folder for an open place: the path with its separator.
std::string hostFolder(const std::string& place);

// ---- A change of the open place ----

// One command's change, from its lock to its end. In a disk image the lock
// is the one of the folder that holds the image file, the image is read
// again under it, and end() writes it back in one replacement when the
// command changed it: a failure is told in a box naming the image, and the
// list then shows what is on disk. The destructor ends it.
class PlaceChange {
 public:
  explicit PlaceChange(FlopdexState& s) : s_(s) {}
  PlaceChange(const PlaceChange&) = delete;
  PlaceChange& operator=(const PlaceChange&) = delete;
  ~PlaceChange() { end(); }
  // False when the image could not be written back (told).
  bool end();

  files::FolderLock imageLock;  // the folder that holds the image
  files::FolderLock lock;       // the place's own (none inside an image)

 private:
  FlopdexState& s_;
  bool ended_ = false;
  bool saved_ = true;
};

// What every change does first: takes the folder's lock (waiting a short
// while for another program), finishes what an interrupted job left there,
// and reads PIANODIR.FIL again under the lock. False, told in a box, when
// the folder is in use or the index is no longer the one the list shows
// (the list is then read again, and nothing is changed).
bool beginChange(FlopdexState& s, PlaceChange& change);

// Reads the open disk image again, as another program may have changed it,
// unless the command running has changed it already. Nothing to do in a
// folder.
files::Status reloadImage(FlopdexState& s);
// The same before a command: false when the image cannot be read, the
// list then emptied and the reason told.
bool freshPlace(FlopdexState& s);
// The text of a failure of an image as a whole (its reading, its
// write-back): "DISK.IMG is damaged: ...", or the image file's own name
// and reason.
std::string imageFailureText(const FlopdexState& s, const files::Status& status);
// Told once, when a damaged image is opened.
inline constexpr char kDamagedImageText[] =
    "The image is opened read-only: nothing in it can be changed.";
// The text of that last box.
inline constexpr char kIndexChangedText[] =
    "PIANODIR.FIL has been changed by another program. The list has been read again; "
    "nothing was changed.";

// ---- Error box ----

// The system's text for the code (or the fallback sentence) in a box owned
// by `owner`, default caption, error icon, OK.
void reportError(HWND owner, DWORD code);
// The same for the calling thread's last error; returns false, so callers
// can write `return reportLastError(hwnd);`.
bool reportLastError(HWND owner);
// The text reportError shows for a code.
std::string errorText(DWORD code);
// The box text of a failed file job: the file's name, then the reason.
std::string reportText(const files::FileOps& ops, const files::Status& status);

// A failed file job's message: the file's name (without its folder), then
// the reason.
std::string fileErrorText(const std::string& path, const std::string& reason);
inline constexpr char kReadOnlyText[] = "The file is read-only.";

}  // namespace flopdex
