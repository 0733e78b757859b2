#!/bin/sh
# Compiles with warnings kept as warnings: the layers below the code under fuzz are kept
# warning-free for the project's default compiler, and clang warns about a few other things.
exec "$@" -Wno-error
