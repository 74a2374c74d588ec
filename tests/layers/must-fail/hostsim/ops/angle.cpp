// An angle include of a room above, which the root on the include path lets compile.
#include <vector>

#include <hostsim/user/scripted_user.h>
