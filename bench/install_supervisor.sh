#!/bin/sh
# Installs supervisord (Debian package "supervisor"), which the benchmarks run beside Movarix on the same
# children; does nothing when it is there.
set -eu
command -v supervisord > /dev/null 2>&1 && exit 0
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends supervisor
