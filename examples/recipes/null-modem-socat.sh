#!/bin/sh
# A serial call on one machine: socat makes two ptys joined like a null-modem
# cable; the door opens one as COM1 (the examples' DOOR.SYS names COM1 at
# 38400), a terminal program is the caller on the other. Run in a directory
# holding door-doorsys.cfg and DOOR.SYS from the examples.
socat pty,raw,echo=0,link=/tmp/ttyV0 pty,raw,echo=0,link=/tmp/ttyV1 &
cable=$!
trap 'kill $cable' EXIT
sleep 1
echo "Now, in another terminal: picocom -b 38400 /tmp/ttyV1   (or: minicom -D /tmp/ttyV1)"
echo "then press ENTER here to start the call."
read -r _
rattlebone --port COM1=/tmp/ttyV0 door-doorsys.cfg
