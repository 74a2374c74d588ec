// Includes with blanks around the '#', and #include_next.
#  include "hostsim/faces/face.h"
  #include "hostsim/user/scripted_user.h"
	# include_next <hostsim/torvane/torvane.h>
