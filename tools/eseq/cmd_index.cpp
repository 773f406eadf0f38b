#include "commands.h"

namespace cli {

int runIndex(Args) { return fail("not available yet"); }

}  // namespace cli
