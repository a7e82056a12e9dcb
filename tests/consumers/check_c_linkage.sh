#!/bin/sh
# SPDX-License-Identifier: MIT
# Passes when the libraries link like C libraries: the archive refers to
# nothing outside itself but C library functions (no C++ symbol, no runtime
# support), and the shared library needs the C library alone.
# Usage: check_c_linkage.sh <nm> <readelf> <libtevrin.a> <libtevrin.so.0>
set -eu
undefined=$("$1" -u "$3" | awk 'NF == 2 { print $2 }' | sort -u)
cxx=$(printf '%s\n' "$undefined" | grep -E '^(_Z|__cxa_|__gxx_|_Unwind_|__dynamic_cast)' || true)
if [ -n "$cxx" ]; then
  echo "libtevrin.a needs the C++ runtime for:"; echo "$cxx"
  exit 1
fi
needed=$("$2" -d "$4" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ "$needed" != "libc.so.6" ]; then
  echo "libtevrin.so.0 needs:"; echo "$needed"
  exit 1
fi
echo "libtevrin.a refers to: $(echo $undefined)"
