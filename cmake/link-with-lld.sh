#!/bin/sh
# cmake/link-with-lld.sh LLD PROGRAM ARGS...: the wrapper that gcc's driver runs each of its
# programs through (-wrapper, cmake/TorvaneTest.cmake). The linker step, collect2, which would
# run GNU ld, runs LLD (ld.lld) instead with the same arguments; every other program runs as
# it is.
lld=$1
shift
case ${1##*/} in
collect2)
  shift
  exec "$lld" "$@"
  ;;
esac
exec "$@"
