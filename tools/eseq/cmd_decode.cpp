#include "commands.h"

namespace cli {

int runDecode(Args) { return fail("not available yet"); }

}  // namespace cli
