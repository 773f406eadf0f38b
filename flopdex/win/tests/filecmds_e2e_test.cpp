// End to end: the real Flopdex.exe, started in a folder of songs, driven
// from outside with keys and window messages as a user would: F5 lists the
// folder, Enter on a song opens Song Properties, Save rewrites the file and
// the index; Rename Song File renames it with typed lower-case letters. Every wait
// polls with a bound.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diskindex.h"
#include "eseq.h"
#include "testfiles.h"

using flopdex::testing::Bytes;
using flopdex::testing::readBytes;
using flopdex::testing::withHeader;
using flopdex::testing::writeBytes;

namespace {

bool waitFor(const std::function<bool()>& ready, DWORD ms = 20000) {
  for (DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(25))
    if (ready()) return true;
  return ready();
}

std::string textOf(HWND w) {
  char buf[512] = {};
  SendMessageTimeoutA(w, WM_GETTEXT, sizeof buf, LPARAM(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
  return buf;
}

std::string classOf(HWND w) {
  char buf[64] = {};
  GetClassNameA(w, buf, sizeof buf);
  return buf;
}

HWND windowOf(DWORD pid, const char* cls, const char* caption = nullptr) {
  struct Search {
    DWORD pid;
    const char* cls;
    const char* caption;
    HWND found;
  } s{pid, cls, caption, nullptr};
  EnumWindows(
      [](HWND w, LPARAM lp) -> BOOL {
        auto* q = reinterpret_cast<Search*>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == q->pid && IsWindowVisible(w) && classOf(w) == q->cls &&
            (!q->caption || textOf(w) == q->caption)) {
          q->found = w;
          return FALSE;
        }
        return TRUE;
      },
      LPARAM(&s));
  return s.found;
}

void key(HWND w, UINT vk) {
  PostMessageA(w, WM_KEYDOWN, vk, 1);
  PostMessageA(w, WM_KEYUP, vk, 0xC0000001);
}

TEST(FlopdexExeFileCommands, SongPropertiesSaveThenRenameOnTheRealProgram) {
  // A folder holding one indexed song: F1 00, a lead-in, a note, F3 05, F2.
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  char dirBuf[MAX_PATH];
  std::snprintf(dirBuf, sizeof dirBuf, "%sfdx2e2e-%lu-%lu", temp, GetCurrentProcessId(),
                GetTickCount());
  std::string dir = dirBuf;
  ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
  const Bytes stream = {0xF1, 0x00, 0xF4, 0x6E, 0x05, 0x90, 0x3C, 0x40, 0xF3, 0x05, 0xF2};
  Bytes song = withHeader(eseq::newSongHeader(), stream);
  eseq::EseqHeader hdr(song.data());
  hdr.setFileLength(uint32_t(song.size()));
  hdr.setEventLength(uint32_t(stream.size()));
  hdr.setSongTicks(755);
  writeBytes(dir + "\\A.FIL", song);
  flopdex::DiskIndex index;
  flopdex::newIndex(index);
  flopdex::HeaderBuffer hb{};
  std::memcpy(hb.data(), song.data(), hb.size());
  ASSERT_TRUE(flopdex::addEntry(index, hb, "A.FIL", flopdex::plainText()));
  writeBytes(dir + "\\PIANODIR.FIL", Bytes(index.bytes.begin(), index.bytes.end()));

  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string exe(self);
  exe = exe.substr(0, exe.find_last_of("\\/") + 1) + "Flopdex.exe";
  std::string cmd = "\"" + exe + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                             &si, &pi));
  DWORD pid = pi.dwProcessId;

  // Another copy may be running (other tests): go on beside it.
  HWND main = nullptr, browser = nullptr;
  ASSERT_TRUE(waitFor([&] {
    HWND box = windowOf(pid, "#32770", "Flopdex");
    if (box && !windowOf(pid, "Flopdexer")) PostMessageA(box, WM_COMMAND, IDIGNORE, 0);
    main = windowOf(pid, "Flopdexer");
    browser = main ? windowOf(pid, "#32770") : nullptr;
    return browser != nullptr;
  }));
  PostMessageA(browser, WM_COMMAND, IDCANCEL, 0);
  HWND list = FindWindowExA(main, nullptr, WC_LISTVIEWA, nullptr);
  ASSERT_NE(list, nullptr);

  // F5 lists the folder the program started in; End selects the song.
  key(list, VK_F5);
  ASSERT_TRUE(waitFor([&] { return SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == 2; }));
  key(list, VK_END);
  ASSERT_TRUE(waitFor([&] {
    return SendMessageA(list, LVM_GETNEXTITEM, WPARAM(-1), MAKELPARAM(LVNI_SELECTED, 0)) == 1;
  }));

  // Enter opens Song Properties; a new first title line, then Save.
  key(list, VK_RETURN);
  HWND dlg = nullptr;
  ASSERT_TRUE(
      waitFor([&] { return (dlg = windowOf(pid, "#32770", "Song Properties")) != nullptr; }));
  EXPECT_EQ(textOf(GetDlgItem(dlg, 101)), "A");
  EXPECT_EQ(textOf(GetDlgItem(dlg, 111)), "1000");
  EXPECT_EQ(textOf(GetDlgItem(dlg, 115)), "0:01 ");  // 755 ticks
  SendMessageA(GetDlgItem(dlg, 104), WM_SETTEXT, 0, LPARAM("Journey"));
  PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  std::string path = dir + "\\A.FIL";
  Bytes saved;
  ASSERT_TRUE(waitFor([&] {
    saved = readBytes(path);
    return saved.size() > 0x5E && std::memcmp(saved.data() + 0x57, "Journey", 7) == 0;
  }));
  // Compacted: the tail F3 05 became F4 05 00, one byte more.
  EXPECT_EQ(saved.size(), song.size() + 1);
  EXPECT_EQ(saved.back(), 0xF2);
  Bytes onDisk;
  ASSERT_TRUE(waitFor([&] {
    onDisk = readBytes(dir + "\\PIANODIR.FIL");
    return onDisk.size() == flopdex::kIndexSize &&
           std::memcmp(onDisk.data() + 0x10, saved.data() + 0x27, 80) == 0;
  }));

  // Rename Song File (as the context menu sends it); lower-case typing
  // gives an upper-case name.
  ASSERT_TRUE(waitFor([&] { return windowOf(pid, "#32770", "Song Properties") == nullptr; }));
  PostMessageA(main, WM_COMMAND, 113, 0);
  HWND edit = nullptr;
  ASSERT_TRUE(waitFor(
      [&] { return (edit = HWND(SendMessageA(list, LVM_GETEDITCONTROL, 0, 0))) != nullptr; }));
  SendMessageA(edit, WM_SETTEXT, 0, LPARAM(""));
  for (char c : std::string("b.fil")) PostMessageA(edit, WM_CHAR, WPARAM(c), 1);
  ASSERT_TRUE(waitFor([&] { return textOf(edit) == "B.FIL"; }));
  key(edit, VK_RETURN);
  Bytes renamed;
  ASSERT_TRUE(waitFor([&] {
    renamed = readBytes(dir + "\\B.FIL");
    return renamed.size() > 0x50 && renamed[0x27] == 'B';
  }));
  EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(renamed[0x4F] & 0x80, 0x80);  // write-protected by the rename

  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  EXPECT_EQ(code, 0u);
  if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 99);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (const char* n : {"\\A.FIL", "\\B.FIL", "\\PIANODIR.FIL"}) DeleteFileA((dir + n).c_str());
  RemoveDirectoryA(dir.c_str());
}

}  // namespace
