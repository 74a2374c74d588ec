// The module's names through a header that may include them, into a room that may not.
#include "hostsim/torvane/torvane.h"
