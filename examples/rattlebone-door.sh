#!/bin/sh
# Starts the door in the directory this script is in, where door.cfg,
# crapuser.dat (the ledger) and door.ERR (the failure log) are kept, and
# passes every argument on. Copy it beside door.cfg and point the BBS at it.
cd "$(dirname "$0")" || exit 1
exec rattlebone "$@"
