#!/bin/sh
# Fails when a console program links a Qt library.
status=0
for program in "$@"; do
  if ldd "$program" | grep -i 'libQt'; then
    echo "$program links Qt" >&2
    status=1
  fi
done
exit $status
