// What Explorer's Properties show of each .exe that ships (the version
// resource) against what the program itself says in its About box, and the
// manifest every .exe carries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "suite_version.h"
#include "suiteexe.h"
#include "wintest.h"

namespace {

// The About box of a program: the command that opens it from the main
// window (its menu item or button).
struct AboutBox {
  const char* program;
  WPARAM command;
};

// IDM_ABOUT of Decodora's and Flopdex's menus, IDC_ABOUT of Encodora's and
// Dynatune's buttons.
constexpr AboutBox kAboutBoxes[] = {
    {"Decodora", 38}, {"Encodora", 102}, {"Dynatune", 107}, {"Flopdex", 131}};
// The .exe files without an About box carry the suite's version.
constexpr const char* kWithoutAbout[] = {"eseq"};
constexpr const char* kShipped[] = {"Decodora", "Encodora", "Flopdex", "Dynatune", "eseq"};

std::string shippedExe(const std::string& name) {
  return suiteexe::windowsPath(RELEASE_DIR) + "\\" + name + ".exe";
}

// The version resource of a file, read as Explorer reads it: the string
// table named by the first translation.
class VersionInfo {
 public:
  explicit VersionInfo(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return;
    data_.resize(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data_.data())) {
      data_.clear();
      return;
    }
    struct Translation {
      WORD language, codePage;
    }* t = nullptr;
    UINT length = 0;
    if (VerQueryValueA(data_.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t),
                       &length) &&
        length >= sizeof *t) {
      char block[64];
      std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", t->language, t->codePage);
      block_ = block;
    }
  }
  bool ok() const { return !data_.empty() && !block_.empty(); }
  std::string text(const char* key) const {
    char* value = nullptr;
    UINT length = 0;
    if (!ok() || !VerQueryValueA(data_.data(), (block_ + key).c_str(),
                                 reinterpret_cast<void**>(&value), &length))
      return "";
    return std::string(value, length && value[length - 1] == 0 ? length - 1 : length);
  }
  // The binary versions, as "a.b.c.d".
  std::string fileVersion() const { return fixed(true); }
  std::string productVersion() const { return fixed(false); }

 private:
  std::string fixed(bool file) const {
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!ok() || !VerQueryValueA(data_.data(), "\\", reinterpret_cast<void**>(&info), &length))
      return "<no fixed version>";
    const DWORD ms = file ? info->dwFileVersionMS : info->dwProductVersionMS;
    const DWORD ls = file ? info->dwFileVersionLS : info->dwProductVersionLS;
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(ms), LOWORD(ms), HIWORD(ls), LOWORD(ls));
    return text;
  }
  std::vector<char> data_;
  std::string block_;
};

// "2.01" as the four numbers of a binary version: "2.1.0.0".
std::string asFourNumbers(const std::string& version) {
  unsigned n[4] = {};
  std::sscanf(version.c_str(), "%u.%u.%u.%u", &n[0], &n[1], &n[2], &n[3]);
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", n[0], n[1], n[2], n[3]);
  return text;
}

// Starts the program, opens its About box as the user does and returns the
// box's texts.
std::string aboutBoxText(const AboutBox& about) {
  const suiteexe::Program* program = nullptr;
  for (const auto& p : suiteexe::kPrograms)
    if (std::string(p.name) == about.program) program = &p;
  if (!program) return "<not a program>";
  suiteexe::Started run('"' + shippedExe(about.program) + '"');
  HWND main = suiteexe::waitForStart(run, *program);
  if (!main) return "<no main window>";
  // Decodora's Open dialog of its start-up is cancelled first.
  if (program->startDialog) {
    HWND open = wintest::waitForDialog(run.pid(), 20000, main);
    wintest::pressButton(open, IDCANCEL);
    if (!wintest::waitGone(open)) return "<start-up dialog stays>";
  }
  PostMessageA(main, WM_COMMAND, about.command, 0);
  HWND box = wintest::waitForDialog(run.pid(), 20000, main);
  if (!box) return "<no About box>";
  std::string text = wintest::staticTexts(box);
  run.closeWindows();
  return text;
}

TEST(VersionResource, EveryExeNamesTheSuiteAndItself) {
  for (const char* name : kShipped) {
    SCOPED_TRACE(name);
    VersionInfo v(shippedExe(name));
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v.text("ProductName"), SUITE_PRODUCT_NAME);
    EXPECT_EQ(v.text("ProductVersion"), SUITE_VERSION_TEXT);
    EXPECT_EQ(v.productVersion(), asFourNumbers(SUITE_VERSION_TEXT));
    EXPECT_EQ(v.text("LegalCopyright"), SUITE_COPYRIGHT);
    EXPECT_EQ(v.text("OriginalFilename"), std::string(name) + ".exe");
    EXPECT_EQ(v.text("InternalName"), name);
    EXPECT_NE(v.text("FileDescription"), "");
    // Explorer shows the text, Windows compares the numbers: both agree.
    EXPECT_EQ(v.fileVersion(), asFourNumbers(v.text("FileVersion")));
  }
}

TEST(VersionResource, FileVersionIsWhatTheAboutBoxShows) {
  for (const auto& about : kAboutBoxes) {
    SCOPED_TRACE(about.program);
    const std::string version = VersionInfo(shippedExe(about.program)).text("FileVersion");
    const std::string text = aboutBoxText(about);
    // The program's own line ("Decodora 1.3", "Version 2.01", "Dynatune
    // version 1.1") ends in its version; the suite's name and version follow.
    const std::string suite = "|" SUITE_PRODUCT_NAME ", version " SUITE_VERSION_TEXT;
    ASSERT_GT(text.size(), version.size() + suite.size()) << text;
    EXPECT_EQ(text.substr(text.size() - suite.size()), suite) << text;
    const std::string own = text.substr(0, text.size() - suite.size());
    EXPECT_EQ(own.substr(own.size() - version.size() - 1), " " + version) << text;
  }
  for (const char* name : kWithoutAbout) {
    SCOPED_TRACE(name);
    EXPECT_EQ(VersionInfo(shippedExe(name)).text("FileVersion"), SUITE_VERSION_TEXT);
  }
}

// Each .exe carries the repository's manifest as the one the loader reads
// (resource 1): without it the controls fall back to the old look and the
// system stretches the windows on a high-DPI screen.
TEST(Manifest, EveryExeCarriesTheSuiteManifest) {
  const char* source = std::getenv("ESEQ_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::vector<uint8_t> manifest =
      wintest::readFile(suiteexe::windowsPath(source) + "\\common\\win\\suite.manifest");
  ASSERT_FALSE(manifest.empty());
  for (const char* name : kShipped) {
    SCOPED_TRACE(name);
    HMODULE exe = LoadLibraryExA(shippedExe(name).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe, nullptr);
    HRSRC found = FindResourceA(exe, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    ASSERT_NE(found, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(exe, found)));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + SizeofResource(exe, found)), manifest);
    FreeLibrary(exe);
  }
}

}  // namespace
