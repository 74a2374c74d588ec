// The other program.
#include "hostsim/hostsim.h"
