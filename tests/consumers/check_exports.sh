#!/bin/sh
# SPDX-License-Identifier: MIT
# Passes when the shared library exports exactly the functions that tevrin.h declares.
# Usage: check_exports.sh <nm> <shared library> <tevrin.h>
set -eu
exported=$("$1" -D --defined-only "$2" | awk '{ print $3 }' | sort)
declared=$(grep -o 'tevrin_[a-z_]*(' "$3" | tr -d '(' | sort -u)
if [ "$exported" != "$declared" ]; then
  echo "exported:"; echo "$exported"
  echo "declared in tevrin.h:"; echo "$declared"
  exit 1
fi
