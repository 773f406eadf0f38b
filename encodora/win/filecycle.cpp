// The file cycle: read the MIDI file, convert, write the E-SEQ file.
#include "encode.h"
#include "encodora_win.h"
#include "winshared.h"

namespace encodora {

namespace {

// The system's text for an error code, cut to the 127 characters the
// message buffer holds; a code without text still gets its number.
constexpr win::ErrorTextRule kErrorText{1024, 127, "Error ", true};

}  // namespace

std::string errorText(DWORD code) { return win::errorText(code, kErrorText); }

bool processFile(const char* path, std::string& message) {
  win::HeapBlock input;
  {
    win::WaitCursor wait;
    if (!win::readWholeFile(path, input)) {
      message = errorText(GetLastError());
      return false;
    }
  }
  OutputName name;
  if (const char* refusal = makeOutputName(path, ".FIL", ":\\", win::upperCase, name)) {
    message = refusal;
    return false;
  }
  const std::span<const uint8_t> midi(input.data(), input.size());
  win::HeapBlock output;
  ConvertResult r;
  // Rare files outgrow the first block; the second always suffices.
  if (!win::convertIntoBlock(
          firstOutputSize(midi.size()), worstCaseOutputSize(midi.size()),
          [&](std::span<uint8_t> block) { return convertMidiToEseq(midi, block, name.name()); },
          output, r)) {
    message = kNoMemory;
    return false;
  }
  if (!r.ok()) {
    message = r.message() ? r.message() : kNoMemory;
    return false;
  }
  if (!win::writeWholeFile(name.path, output.data(), DWORD(r.size))) {
    message = errorText(GetLastError());
    return false;
  }
  return true;
}

}  // namespace encodora
