// Includes with blanks around the '#', and #include_next: laid out by hand, as the forms the
// check must read.
// clang-format off
#  include "hostsim/faces/face.h"
  #include "hostsim/user/scripted_user.h"
	# include_next <hostsim/torvane/torvane.h>
