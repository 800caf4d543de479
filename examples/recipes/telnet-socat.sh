#!/bin/sh
# Try the door from any telnet client: run this in a directory holding
# door.cfg and DOOR32.SYS from the examples (comm type 2 and no handle, so
# the caller is the door's standard input and output), then
# `telnet localhost 2323`. Each connection starts one call.
exec socat TCP-LISTEN:2323,reuseaddr,fork EXEC:"rattlebone door.cfg"
