#!/usr/bin/env bash
# Builds ./host from host.cpp and greeter.qal2 against an installation of Orbel, in this directory:
#
#   PREFIX=/usr/local ./build.sh
#
# PREFIX is where `make install` put the programs, the runtime and orbel.pc; without it, they are found
# on PATH and PKG_CONFIG_PATH. CXX, CXXFLAGS and LDFLAGS are taken as usual.
#
# The flags are lists of words, split by the shell on purpose.
# shellcheck disable=SC2086
set -euo pipefail

if [ -n "${PREFIX:-}" ]; then
  PREFIX=$(cd "$PREFIX" && pwd)
  PATH=$PREFIX/bin:$PATH
  PKG_CONFIG_PATH=$PREFIX/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}
  export PATH PKG_CONFIG_PATH
fi
cd "$(dirname "$0")"
CXX=${CXX:-c++}
CXXFLAGS="-std=c++20 -O2 ${CXXFLAGS:-} $(pkg-config --cflags orbel)"
LIBS=$(pkg-config --libs orbel)

# qal2c finds ZEMcore.q2h in $ORBEL_ROOT/qal2Include. -u names the module's entry INIT_DECLARE_greeter,
# so that it can be linked into a program beside other modules. It writes greeter.cpp and greeter.qxh.
ORBEL_ROOT=$(pkg-config --variable=orbel_root orbel)
export ORBEL_ROOT
qal2c -u -o greeter.cpp greeter.qal2

# The module includes greeter.qxh by the path that qal2c was given, hence -I.
$CXX $CXXFLAGS -I. -c greeter.cpp -o greeter.o

# modroll lists the module entries among the objects' symbols (S: linked in) and writes moduleList and
# moduleFiles. -g keeps the compiler's local pieces of a function, such as INIT_DECLARE_greeter.cold, out.
nm -A -g --defined-only greeter.o | modroll -r 3 - | modroll -g >modules.cpp

$CXX $CXXFLAGS ${LDFLAGS:-} host.cpp modules.cpp greeter.o -o host $LIBS
