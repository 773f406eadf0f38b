#include "commands.h"

namespace cli {

int runEncode(Args) { return fail("not available yet"); }

}  // namespace cli
