#include "commands.h"

namespace cli {

int runSong(Args) { return fail("not available yet"); }
int runRename(Args) { return fail("not available yet"); }
int runTouch(Args) { return fail("not available yet"); }

}  // namespace cli
