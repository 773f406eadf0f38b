#include "demo_songs.h"

namespace demo {

std::vector<DemoFile> eseqSongs() { return {}; }

}  // namespace demo
