/*
 * Builds the report-mode list view and keeps it in step with s.rows, the model behind it. Rows are
 * inserted with text and image callbacks, so the list asks answerDisplayInfo for every cell and
 * gets it from cellText. refreshList rebuilds both list and model from listFolderRows. deleteRow,
 * setRowFileInfo and setRowWriteTime change single rows, and selectionChanged mirrors the list's
 * selection into the rows. Column widths grow with the display DPI and with the widest text each
 * column should fit. Totals go to the title bar and the two-part status bar.
 */
#include "listview.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "folder.h"
#include "resource.h"
#include "winhost.h"
#include "winshared.h"

namespace flopdex {

namespace {

// Header text, alignment, and width at 96 DPI.
struct ColumnSpec {
  const char* header;
  int format;
  int width;
};

// Read with the same column numbers as cellText and widestText, so the entries follow that column
// order.
constexpr ColumnSpec kColumns[kColumnCount] = {
    {"Name", LVCFMT_LEFT, 110},  {"Title", LVCFMT_LEFT, 200},
    {"Type", LVCFMT_CENTER, 60}, {"Duration", LVCFMT_RIGHT, 60},
    {"Size", LVCFMT_RIGHT, 50},  {"Last Modified", LVCFMT_LEFT, 100},
};

// Low half first: 0x0000000100000002 gives dwLowDateTime 2 and dwHighDateTime 1.
FILETIME fileTimeOf(uint64_t t) { return FILETIME{DWORD(t), DWORD(t >> 32)}; }

// Null for a negative index or one past the end, such as the -1 the list uses for no item.
const Row* rowAt(const FlopdexState& s, int row) {
  return row >= 0 && size_t(row) < s.rows.size() ? &s.rows[size_t(row)] : nullptr;
}

// A row of the list whose image and texts the list asks for when it
// draws them, so that they always follow the model.
void insertRow(FlopdexState& s, int at) {
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = at;
  item.pszText = LPSTR_TEXTCALLBACKA;
  item.iImage = I_IMAGECALLBACK;
  // n is the index the list assigned; subitem texts are set only if insertion succeeded, starting
  // at ColTitle since the item itself holds column 0.
  int n = int(SendMessageA(s.list, LVM_INSERTITEMA, 0, LPARAM(&item)));
  for (int column = ColTitle; n >= 0 && column < int(kColumnCount); ++column) {
    LVITEMA sub{};
    sub.iSubItem = column;
    sub.pszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(s.list, LVM_SETITEMTEXTA, WPARAM(n), LPARAM(&sub));
  }
}

std::string cellText(const FlopdexState& s, const Row& row, int column) {
  switch (column) {
    case ColName:
      return row.name;
    case ColSize: {
      // Rows without file info show a blank size and time.
      if (!row.hasFileInfo) return {};
      char text[16];
      std::snprintf(text, sizeof text, "%u", unsigned(row.size));
      return text;
    }
    case ColModified:
      return row.hasFileInfo ? fileTimeText(fileTimeOf(row.writeTime)) : std::string();
    default:
      // Every other column comes from the row's entry in the index.
      return columnText(s.index, row.entryRef, column);
  }
}

// The row images, drawn at 16 x 15 pixels for 96 DPI, stretched to the
// display's DPI as the text grows.
HIMAGELIST loadRowImages(HINSTANCE instance, int dpi) {
  // MulDiv rounds: at 144 DPI, 16 x 15 becomes 24 x 23.
  int cx = MulDiv(kRowImageWidth96, dpi, 96), cy = MulDiv(kRowImageHeight96, dpi, 96);
  // One strip holding kRowKindCount images side by side, stretched by LoadImage to that size.
  HBITMAP strip = HBITMAP(LoadImageA(instance, MAKEINTRESOURCEA(IDB_ROWIMAGES), IMAGE_BITMAP,
                                     cx * int(kRowKindCount), cy, LR_LOADTRANSPARENT));
  if (!strip) return nullptr;
  // ImageList_Add cuts the strip into cx-wide images; if it fails, no image list is returned.
  HIMAGELIST images = ImageList_Create(cx, cy, ILC_COLOR24, int(kRowKindCount), 0);
  if (images && ImageList_Add(images, strip, nullptr) < 0) {
    ImageList_Destroy(images);
    images = nullptr;
  }
  // The image list keeps its own copy, so the strip can go.
  DeleteObject(strip);
  return images;
}

// The widest usual text of a column (Last Modified's comes from the
// locale's date and time format).
const char* widestText(int column) {
  switch (column) {
    case ColName:
      return "PIANODIR.FIL";
    case ColType:
      return "Ensemble";
    case ColDuration:
      return "999:59";
    case ColSize:
      return "1474560";
    default:
      // Other columns take only their base width and header.
      return "";
  }
}

// A column's width: its width for 96 DPI grown with the DPI, and at least
// what its header and its widest text need in the list's font.
int columnWidth(const FlopdexState& s, int column, int dpi) {
  auto textWidth = [&](const std::string& text) {
    return int(SendMessageA(s.list, LVM_GETSTRINGWIDTHA, 0, LPARAM(text.c_str())));
  };
  // The padding the control puts around a cell's or header's text.
  int padding = MulDiv(kCellPadding96, dpi, 96);
  // At 120 DPI, Name's 110 becomes 138 unless its header needs more.
  int width = std::max(MulDiv(kColumns[column].width, dpi, 96),
                       textWidth(kColumns[column].header) + padding);
  std::string widest = widestText(column);
  if (column == ColModified) {
    // December 28, 2026, 10:58 p.m.: two-digit fields in every place.
    SYSTEMTIME local{2026, 12, 1, 28, 22, 58, 0, 0};
    FILETIME lt, utc;
    // The sample is local time turned into UTC because fileTimeText converts back to local; if a
    // conversion fails, widest stays empty.
    if (SystemTimeToFileTime(&local, &lt) && LocalFileTimeToFileTime(&lt, &utc))
      widest = fileTimeText(utc);
  }
  // The Name cell also holds the row image, so its width is added.
  int image = column == ColName ? MulDiv(kRowImageWidth96, dpi, 96) : 0;
  if (!widest.empty()) width = std::max(width, textWidth(widest) + padding + image);
  return width;
}

}  // namespace

int displayDpi() {
  // Falls back to 96 when no screen DC can be had.
  int dpi = 96;
  if (HDC screen = GetDC(nullptr)) {
    dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
  }
  return dpi;
}

bool createListView(FlopdexState& s) {
  s.list = CreateWindowExA(
      WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
      WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | LVS_REPORT | LVS_EDITLABELS | LVS_NOSORTHEADER, 0,
      0, 0, 0, s.main, HMENU(IDW_LIST), s.instance, nullptr);
  if (!s.list) return false;
  int dpi = displayDpi();
  HIMAGELIST images = loadRowImages(s.instance, dpi);
  // Without row images the list is not taken as created.
  if (!images) return false;
  SendMessageA(s.list, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(images));
  for (int c = 0; c < int(kColumnCount); ++c) {
    LVCOLUMNA col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    col.fmt = kColumns[c].format;
    col.cx = columnWidth(s, c, dpi);
    col.pszText = const_cast<char*>(kColumns[c].header);
    col.iSubItem = c;
    // A column that cannot be inserted fails the whole creation.
    if (SendMessageA(s.list, LVM_INSERTCOLUMNA, WPARAM(c), LPARAM(&col)) < 0) return false;
  }
  return true;
}

namespace {

// Empties list and model together with their counts, so no row index outlives the other side.
void clearList(FlopdexState& s) {
  SendMessageA(s.list, LVM_DELETEALLITEMS, 0, 0);
  s.rows.clear();
  s.unlisted.clear();
  s.listedFiles = s.folderFiles = 0;
}

}  // namespace

void refreshList(FlopdexState& s) {
  // An unreadable image leaves the list empty with a message instead.
  if (const files::Status image = reloadImage(s); !image.ok()) return showUnreadableImage(s, image);
  {
    // What an interrupted job left is dealt with first, unless another
    // program (or this one's change) holds the folder.
    files::FolderLock lock;
    // The lock lives only in this block, so listing below runs after it.
    const files::Recovery r = files::beginFolderChange(*s.host.files, s.host.folder, lock, 0);
    for (const std::string& note : r.notes) s.host.showMessage(s.host.ctx, note.c_str(), nullptr);
  }
  clearList(s);
  FolderRows folder;
  // A failed listing leaves the list empty.
  if (!listFolderRows(s.host, s.index, folder)) return;
  s.rows = std::move(folder.rows);
  s.unlisted = std::move(folder.unlisted);
  s.listedFiles = folder.listedFiles;
  // E.g. 10 listed and 3 unlisted files give 13.
  s.folderFiles = folder.listedFiles + s.unlisted.size();
  SendMessageA(s.list, LVM_SETITEMCOUNT, s.rows.size(), 0);
  // Inserted in model order, so list index i is s.rows[i].
  for (size_t i = 0; i < s.rows.size(); ++i) insertRow(s, int(i));
  showTotals(s);
}

void showUnreadableImage(FlopdexState& s, const files::Status& status) {
  clearList(s);
  showTotals(s);
  s.host.showMessage(s.host.ctx, imageFailureText(s, status).c_str(), nullptr);
}

void showTotals(FlopdexState& s) {
  SetWindowTextA(s.titleBar, titleLineText(s.index).c_str());
  SendMessageA(s.statusBar, SB_SETTEXTA, 0, LPARAM(totalsText(s.index).c_str()));
  SendMessageA(s.statusBar, SB_SETTEXTA, 1,
               LPARAM(shownFilesText(s.listedFiles, s.folderFiles).c_str()));
}

void layOutStatusBar(FlopdexState& s, int width) {
  // The totals on the left; the note on files not shown at the right.
  int edges[2] = {std::max(width - kFilesNoteWidth, width / 2), -1};
  SendMessageA(s.statusBar, SB_SETPARTS, 2, LPARAM(edges));
}

void setRowFileInfo(FlopdexState& s, int row, const char* name) {
  if (!rowAt(s, row)) return;
  const std::string path = s.host.path(name);
  files::FileInfo info;
  files::Error error = 0;
  const files::FileOps& ops = *s.host.files;
  // Only a regular file updates the row; otherwise it is left unchanged.
  if (!ops.info(ops.ctx, path.c_str(), info, error) || info.kind != files::Kind::Regular) return;
  Row& r = s.rows[size_t(row)];
  r.hasFileInfo = true;
  // The size is kept in 32 bits.
  r.size = uint32_t(info.size);
  r.writeTime = info.modified;
  redrawRow(s, row);
}

void setRowWriteTime(FlopdexState& s, int row, uint64_t writeTime) {
  if (!rowAt(s, row)) return;
  s.rows[size_t(row)].writeTime = writeTime;
  redrawRow(s, row);
}

void deleteRow(FlopdexState& s, int row) {
  if (!rowAt(s, row)) return;
  // The list first: it reports the row's selection going while the model
  // still has the row at that place.
  SendMessageA(s.list, LVM_DELETEITEM, WPARAM(row), 0);
  s.rows.erase(s.rows.begin() + row);
}

void fileDeleted(FlopdexState& s) {
  // Counts never go below zero.
  if (s.listedFiles) --s.listedFiles;
  if (s.folderFiles) --s.folderFiles;
  showTotals(s);
}

void redrawRow(FlopdexState& s, int row) {
  // Invalidates just that row, then UpdateWindow paints it now.
  SendMessageA(s.list, LVM_REDRAWITEMS, WPARAM(row), LPARAM(row));
  UpdateWindow(s.list);
}

void answerDisplayInfo(const FlopdexState& s, NMLVDISPINFOA* info) {
  LVITEMA& item = info->item;
  const Row* row = rowAt(s, item.iItem);
  if (!row) return;
  // The image index is the row kind, matching the order of the strip.
  if (item.mask & LVIF_IMAGE) item.iImage = row->kind;
  if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
  std::string text = cellText(s, *row, item.iSubItem);
  // Truncated to fit: with cchTextMax 8, "PIANODIR.FIL" becomes "PIANODI".
  size_t n = std::min(text.size(), size_t(item.cchTextMax - 1));
  std::memcpy(item.pszText, text.data(), n);
  item.pszText[n] = '\0';
}

void selectionChanged(FlopdexState& s, const NMLISTVIEW* change) {
  // Ignores changes that leave the selected bit alone, such as focus only.
  if (!(change->uChanged & LVIF_STATE) ||
      !((change->uOldState ^ change->uNewState) & LVIS_SELECTED))
    return;
  bool selected = (change->uNewState & LVIS_SELECTED) != 0;
  // An item of -1 applies to all rows.
  if (change->iItem < 0) {
    for (Row& r : s.rows) r.selected = selected;
  } else if (size_t(change->iItem) < s.rows.size()) {
    s.rows[size_t(change->iItem)].selected = selected;
  }
}

std::string fileTimeText(const FILETIME& utc) {
  FILETIME local;
  SYSTEMTIME st;
  // Empty when either conversion fails.
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return {};
  char date[32] = {}, time[32] = {};
  GetDateFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, date, sizeof date);
  // Minutes without seconds, joined to the date by two spaces.
  GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, time, sizeof time);
  std::string text(date);
  text.append("  ");
  text.append(time);
  return text;
}

}  // namespace flopdex
