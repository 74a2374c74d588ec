# The client connection and the module resources: see client.h.
