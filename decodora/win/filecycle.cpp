#include <cstring>

#include "convert.h"
#include "decodora_win.h"
#include "winshared.h"

namespace decodora {

namespace {

constexpr const char* kLoadError = "File load error";
constexpr const char* kWriteError = "Error writing file";

bool fail(HWND owner, const char* message) {
  MessageBoxA(owner, message, nullptr, MB_OK | MB_ICONSTOP);
  return false;
}

}  // namespace

std::string outputPathFor(const char* path) { return makeOutputName(path, "\\/:", win::upperCase); }

bool convertFile(const char* path, const char* fileTitle, HWND owner) {
  const std::string outPath = outputPathFor(path);

  win::HeapBlock input;
  if (!win::readWholeFile(path, input)) return fail(owner, kLoadError);
  const std::span<const uint8_t> in(input.data(), input.size());
  win::HeapBlock output;
  ConvertResult result;
  // Only streams made mostly of tempo or prefix records grow past twice
  // their size; the second block holds any stream.
  if (!win::convertIntoBlock(
          2 * input.size(), worstCaseOutputSize(input.size()),
          [&](std::span<uint8_t> block) { return convertEseqToMidi(in, block); }, output, result))
    return fail(owner, kLoadError);
  if (!result.ok()) return fail(owner, result.message() ? result.message() : kCorrupt);

  if (!win::writeWholeFile(outPath.c_str(), output.data(), DWORD(result.size)))
    return fail(owner, kWriteError);
  MessageBoxA(owner, "Conversion complete", fileTitle, MB_OK | MB_ICONINFORMATION);
  return true;
}

}  // namespace decodora
