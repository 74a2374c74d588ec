// A test, which may include anything.
#include "hostsim/user/scripted_user.h"
#include "log/log_lines.h"
#include HEADER
