#!/bin/sh
# make install's first step: the folder it installs into (DESTDIR/PREFIX) can
# be written, or made where the nearest existing folder above it can be
# written. Otherwise one line on standard output says what to do.
destdir=$1
prefix=$2
target="$destdir$prefix"
case "$target" in /*) ;; *) target="$(pwd)/$target" ;; esac
at=$target
while [ ! -e "$at" ]; do
    at=$(dirname "$at")
done
[ -d "$at" ] && [ -w "$at" ] && exit 0
echo "make install: $target cannot be written by $(id -un); run it as root, or set PREFIX= or DESTDIR= to a folder you can write"
