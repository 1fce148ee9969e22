#!/bin/sh
# Fails when a program loads, when it starts, a library it opens when first
# needed: libgeotiff with libtiff and PROJ (PROJ alone brings some thirty
# libraries) at the first TIFF, the ODBC driver manager at the first
# database call, Qt's network library at the first web tile downloaded.
status=0
for program in "$@"; do
  if ldd "$program" | grep -E 'lib(geotiff|tiff|proj|odbc|Qt6Network)[.]so'; then
    echo "$program loads a library at its start that it opens when first needed" >&2
    status=1
  fi
done
exit $status
