#!/usr/bin/env bash
# Runs main_path.py against LEAFRUN in a D-Bus session of its own, on a
# virtual X server, with an accessibility bus, and with its own folders.
#   run.sh LEAFRUN WORK_DIR
# Started by CTest through dbus-run-session.
set -euo pipefail
leafrun=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
# A virtual X server first: from a display number of its own, so that runs
# beside another X server's tests seldom meet; xvfb-run takes the next free
# one when they do.
if [ -z "${LEAFRUN_ATSPI_DISPLAY:-}" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  export LEAFRUN_ATSPI_DISPLAY=1
  exec xvfb-run -a -n $((100 + RANDOM % 800)) -e "$work/xvfb.log" bash "$0" "$@"
fi
mkdir -p "$work"/{config,state,tmp,sane}
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state TMPDIR=$work/tmp
export SANE_CONFIG_DIR=$work/sane LEAFRUN_TWAIN_DS_DIRS=
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1

# A session of three grey pages.
cat >"$work/pages.ps" <<'PS'
%!PS
/Times-Roman findfont 40 scalefont setfont
1 1 3 { 100 400 moveto (Page ) show 2 string cvs show showpage } for
PS
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffgray -r20 -sOutputFile="$work/three.sis" \
  "$work/pages.ps"

/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus=$!
trap 'kill $bus 2>/dev/null || true' EXIT
sleep 0.5
/usr/bin/python3 "$here/main_path.py" "$leafrun" "$work/three.sis"
