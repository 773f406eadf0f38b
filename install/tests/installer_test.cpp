// The setup program as an administrator runs it unattended: a silent
// install puts every file, shortcut and the uninstall entry in place, each
// installed program starts, and the silent uninstall of the entry leaves
// nothing behind.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include <string>
#include <vector>

#include "suite_version.h"
#include "suiteexe.h"
#include "wintest.h"

namespace {

constexpr char kUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\eseq-suite";

// The files a user gets: those of the portable archive's folder.
std::vector<std::string> shippedFiles() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((suiteexe::windowsPath(RELEASE_DIR) + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return names;
}

std::string menuFolder() {
  char programs[MAX_PATH] = "";
  SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs);
  return std::string(programs) + "\\" + SUITE_PRODUCT_NAME;
}

// The program a shortcut starts, or an empty text.
std::string shortcutTarget(const std::string& link) {
  std::string target;
  IShellLinkA* shell = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&shell))))
    return target;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    std::wstring wide(link.begin(), link.end());
    char path[MAX_PATH] = "";
    if (SUCCEEDED(file->Load(wide.c_str(), STGM_READ)) &&
        SUCCEEDED(shell->GetPath(path, MAX_PATH, nullptr, 0)))
      target = path;
    file->Release();
  }
  shell->Release();
  return target;
}

// A value of the uninstall entry; `present` tells whether the entry exists.
std::string uninstallValue(const char* name, bool* present = nullptr) {
  HKEY key = nullptr;
  const bool open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY,
                                  &key) == ERROR_SUCCESS;
  if (present) *present = open;
  if (!open) return "";
  char value[1024] = "";
  DWORD size = sizeof value - 1;
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) !=
      ERROR_SUCCESS)
    value[0] = 0;
  RegCloseKey(key);
  return value;
}

bool sameFile(const std::string& a, const std::string& b) {
  const std::vector<uint8_t> bytes = wintest::readFile(a);
  return !bytes.empty() && bytes == wintest::readFile(b);
}

// Whether `done` holds within the time limit (the uninstaller runs on as a
// copy of itself after the started one has ended).
bool within(DWORD timeoutMs, bool (*done)(const std::string&), const std::string& arg) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (!done(arg)) {
    if (GetTickCount64() > end) return false;
    Sleep(50);
  }
  return true;
}

bool gone(const std::string& path) { return !wintest::fileExists(path); }
bool entryGone(const std::string&) {
  bool present = true;
  uninstallValue("DisplayName", &present);
  return !present;
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override { CoInitialize(nullptr); }
  void TearDown() override { CoUninitialize(); }
};

TEST_F(Installer, SilentInstallRunsAndUninstallsWithoutTrace) {
  ASSERT_TRUE(wintest::fileExists(suiteexe::windowsPath(SETUP_EXE)))
      << "no setup program: makensis (Debian's nsis) was not found when the build was made";
  const std::vector<std::string> files = shippedFiles();
  ASSERT_FALSE(files.empty());
  // A folder of the test's own, with a space in its name like Program Files.
  wintest::TempDir root("setup");
  const std::string dir = root.file("E-SEQ disk suite");

  // /D= comes last and unquoted, spaces and all.
  suiteexe::Started setup('"' + suiteexe::windowsPath(SETUP_EXE) + "\" /S /D=" + dir);
  ASSERT_TRUE(setup.ok());
  ASSERT_EQ(setup.waitExit(60000), 0);

  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(sameFile(dir + "\\" + name, suiteexe::windowsPath(RELEASE_DIR) + "\\" + name));
  }
  EXPECT_TRUE(wintest::fileExists(dir + "\\Uninstall.exe"));

  for (const auto& program : suiteexe::kPrograms) {
    SCOPED_TRACE(program.name);
    const std::string exe = dir + "\\" + program.name + ".exe";
    EXPECT_STRCASEEQ(shortcutTarget(menuFolder() + "\\" + program.name + ".lnk").c_str(),
                     exe.c_str());
    suiteexe::Started run('"' + exe + '"');
    ASSERT_TRUE(run.ok());
    EXPECT_NE(suiteexe::waitForStart(run, program), nullptr);
    EXPECT_EQ(run.closeWindows(), 0);
  }
  // eseq alone lists its commands and ends with the usage code.
  suiteexe::Started eseq('"' + dir + "\\eseq.exe\"", true);
  EXPECT_EQ(eseq.waitExit(), 2);

  EXPECT_EQ(uninstallValue("DisplayName"), SUITE_PRODUCT_NAME);
  EXPECT_EQ(uninstallValue("DisplayVersion"), SUITE_VERSION_TEXT);
  EXPECT_STRCASEEQ(uninstallValue("InstallLocation").c_str(), dir.c_str());
  const std::string uninstall = uninstallValue("UninstallString");
  EXPECT_STRCASEEQ(uninstall.c_str(), ('"' + dir + "\\Uninstall.exe\"").c_str());

  // Installed again without a folder: the one of the earlier install.
  ASSERT_TRUE(DeleteFileA((dir + "\\README.txt").c_str()));
  suiteexe::Started again('"' + suiteexe::windowsPath(SETUP_EXE) + "\" /S");
  ASSERT_TRUE(again.ok());
  ASSERT_EQ(again.waitExit(60000), 0);
  EXPECT_TRUE(sameFile(dir + "\\README.txt", suiteexe::windowsPath(RELEASE_DIR) + "\\README.txt"));
  EXPECT_STRCASEEQ(uninstallValue("InstallLocation").c_str(), dir.c_str());

  // As Add or Remove Programs runs it, unattended.
  suiteexe::Started remove(uninstall + " /S");
  ASSERT_TRUE(remove.ok());
  EXPECT_EQ(remove.waitExit(60000), 0);
  EXPECT_TRUE(within(60000, gone, dir)) << dir << " stays";
  EXPECT_TRUE(within(10000, gone, menuFolder())) << menuFolder() << " stays";
  EXPECT_TRUE(within(10000, entryGone, "")) << "the uninstall entry stays";
}

// A script that uninstalls and goes on: with _?= the uninstaller runs in
// place and ends only when the files are gone, with nothing to poll for.
// It cannot remove itself then, so Uninstall.exe and the folder are left
// for the script.
TEST_F(Installer, SilentUninstallInPlaceWaitsForTheFiles) {
  ASSERT_TRUE(wintest::fileExists(suiteexe::windowsPath(SETUP_EXE)));
  wintest::TempDir root("setup");
  const std::string dir = root.file("Suite Folder");
  suiteexe::Started setup('"' + suiteexe::windowsPath(SETUP_EXE) + "\" /S /D=" + dir);
  ASSERT_TRUE(setup.ok());
  ASSERT_EQ(setup.waitExit(60000), 0);
  wintest::writeFile(dir + "\\mine.txt", {'m'});  // a file of the user's

  suiteexe::Started remove('"' + dir + "\\Uninstall.exe\" /S _?=" + dir);
  ASSERT_TRUE(remove.ok());
  EXPECT_EQ(remove.waitExit(60000), 0);
  // At once, not after a while.
  for (const std::string& name : shippedFiles()) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(wintest::fileExists(dir + "\\" + name));
  }
  EXPECT_FALSE(wintest::fileExists(menuFolder())) << menuFolder() << " stays";
  EXPECT_TRUE(entryGone(""));
  EXPECT_TRUE(wintest::fileExists(dir + "\\mine.txt"));
  EXPECT_TRUE(DeleteFileA((dir + "\\Uninstall.exe").c_str()));
}

}  // namespace
