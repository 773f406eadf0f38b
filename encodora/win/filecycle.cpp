// The file cycle: read the MIDI file, convert, write the E-SEQ file.
#include <cstdio>

#include "encode.h"
#include "encodora_win.h"
#include "winshared.h"

namespace encodora {

namespace {

// The system's text for an error code, cut to the 127 characters the
// message buffer holds; a code without text still gets its number.
std::string errorText(DWORD code) {
  std::string text = win::systemErrorText(code);
  if (text.empty()) {
    char number[32];
    std::snprintf(number, sizeof number, "Error %lu", static_cast<unsigned long>(code));
    text = number;
  }
  if (text.size() > 127) text.resize(127);
  return text;
}

void ansiUpperCase(char* text, size_t length) { CharUpperBuffA(text, DWORD(length)); }

}  // namespace

bool processFile(const char* path, std::string& message) {
  win::HeapBlock input;
  {
    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    const bool read = win::readWholeFile(path, input);
    const DWORD error = GetLastError();
    SetCursor(previous);
    if (!read) {
      message = errorText(error);
      return false;
    }
  }
  const std::span<const uint8_t> midi(input.data(), input.size());
  win::HeapBlock output(firstOutputSize(midi.size()));
  if (!output.ok()) {
    message = kNoMemory;
    return false;
  }
  OutputName name;
  if (const char* refusal = makeOutputName(path, ".FIL", ":\\", ansiUpperCase, name)) {
    message = refusal;
    return false;
  }
  ConvertResult r = convertMidiToEseq(midi, {output.data(), output.size()}, name.name());
  if (r.status == ConvertStatus::OutputFull) {
    // Rare files outgrow the first block; the second always suffices.
    output = win::HeapBlock(worstCaseOutputSize(midi.size()));
    if (!output.ok()) {
      message = kNoMemory;
      return false;
    }
    r = convertMidiToEseq(midi, {output.data(), output.size()}, name.name());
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
