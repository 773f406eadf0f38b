#include "demo_songs.h"

namespace demo {

std::vector<DemoFile> midiFiles() { return {}; }

}  // namespace demo
