# The kit services: see kit.h.
