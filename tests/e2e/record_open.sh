#!/bin/sh
# The desktop's default handler in the tests: writes how many arguments it was started with and
# the first one, as one line, to the pipe that the test reads.
printf '%s|%s\n' "$#" "$1" >"$OPENED_PIPE"
