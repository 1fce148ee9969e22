#!/bin/sh
# expect_exit.sh CODE TEXT PROGRAM [ARGS...]: runs PROGRAM and checks its exit
# code and that its output contains TEXT.
expected=$1; text=$2; shift 2
output=$("$@" 2>&1 </dev/null)
code=$?
printf '%s\n' "$output"
if [ "$code" -ne "$expected" ]; then
  echo "exit code $code, expected $expected" >&2
  exit 1
fi
case "$output" in
  *"$text"*) exit 0 ;;
  *) echo "output lacks: $text" >&2; exit 1 ;;
esac
