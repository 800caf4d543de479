#!/bin/sh
# The door as a door server for boards over rlogin: socat listens and runs
# one door per connection, the connection as the door's standard input and
# output. --rlogin reads the rlogin handshake, in which the board's gateway
# names the caller; --boards names the boards that may connect (see
# boards.txt in the examples: a tag and the addresses each board connects
# from). A board's caller plays as NAME@TAG, for 60 minutes at most.
#
# Run it in a directory holding door.cfg and boards.txt from the examples
# (rattlebone on the PATH); the ledger, the bulletins and the call log
# (rattlebone.log, where every refused connection is a line) are kept in
# this directory. Try it with `rlogin -l Rollo -p 5513 127.0.0.1`.
#
# It listens on 127.0.0.1 only. To take the boards' calls from other
# hosts, set RATTLEBONE_RLOGIN_BIND=0.0.0.0 (or one of this machine's
# addresses) and open the port in the firewall, for the boards' addresses
# alone. RATTLEBONE_RLOGIN_PORT changes the port (513 is rlogin's own, which
# needs root to listen on).
#
# nofork hands each door the connection itself, as its standard input and
# output: the door checks the board's address on it (without nofork socat
# puts a pipe of its own between them, which has no address, and every
# call is refused).
#
# At most 16 doors run at once (max-children=16, as MaxConnections=16 in the
# systemd socket unit): a 17th connection waits, unanswered, in the listen
# queue until a call ends. A connection whose handshake has not come whole
# within 10 seconds is closed by the door; after it, a caller who types
# nothing is ended after 5 minutes (the door's inactivity limit).
port="${RATTLEBONE_RLOGIN_PORT:-5513}"
bind="${RATTLEBONE_RLOGIN_BIND:-127.0.0.1}"
exec socat "TCP-LISTEN:$port,bind=$bind,reuseaddr,fork,max-children=16" \
    EXEC:"rattlebone --rlogin --boards boards.txt door.cfg",nofork
