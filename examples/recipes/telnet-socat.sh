#!/bin/sh
# The door straight on a telnet port, with no BBS in front: socat listens
# and runs one door per connection, the connection as the door's standard
# input and output. --telnet makes the door the telnet server: it asks the
# caller's client for character mode and echoes the keys itself, so keys
# reach the game as they are typed and show once. --login has each caller
# log in with a player name and a password (a new name registers), so that
# every caller is a player of their own; no drop file is read.
#
# Run it in a directory holding door-doorsys.cfg from the examples, then
# `telnet localhost 2323`. The players (crapplay.dat), the ledger, the call
# log and door.ERR are kept in this directory. A call may last 60 minutes,
# or the minutes of a tenth line of the configuration.
#
# It listens on 127.0.0.1 only. To take calls from other hosts, set
# RATTLEBONE_TELNET_BIND=0.0.0.0 (or one of this machine's addresses) and
# open the port in the firewall. RATTLEBONE_TELNET_PORT changes the port.
#
# At most 16 doors run at once (max-children=16, as MaxConnections=16 in the
# systemd socket unit): a 17th connection waits, unanswered, in the listen
# queue until a call ends. A caller who types nothing is ended by the door
# itself after 60 seconds at the login (5 minutes in the game; its
# inactivity limit, exit status 5), so a silent connection holds its door no
# longer than that. Change 16 below for another cap.
#
# Callers on a UTF-8 terminal (a Linux telnet client in a UTF-8 xterm or
# console, say) see the board's box-drawing characters only in UTF-8: set
# RATTLEBONE_OPTIONS=--utf8. Callers with a BBS terminal program (SyncTERM,
# NetRunner, PuTTY set to code page 437) need no option.
port="${RATTLEBONE_TELNET_PORT:-2323}"
bind="${RATTLEBONE_TELNET_BIND:-127.0.0.1}"
options="${RATTLEBONE_OPTIONS:-}"
exec socat "TCP-LISTEN:$port,bind=$bind,reuseaddr,fork,max-children=16" \
    EXEC:"rattlebone --telnet --login $options door-doorsys.cfg"
