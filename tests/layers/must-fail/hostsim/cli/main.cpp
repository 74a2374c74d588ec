// An include of a macro: its target cannot be checked.
#define HEADER "hostsim/hostsim.h"
#include HEADER
