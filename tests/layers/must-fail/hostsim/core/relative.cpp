// A path beside the file, which the compiler finds before the root.
#include "../user/scripted_user.h"
