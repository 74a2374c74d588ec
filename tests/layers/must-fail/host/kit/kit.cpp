// A room above, on a line that ends in CR LF.
#include "host/host_calls.h"
