#include "commands.h"

namespace cli {

int runVelocity(Args) { return fail("not available yet"); }

}  // namespace cli
