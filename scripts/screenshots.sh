#!/usr/bin/env bash
# Takes the README's screenshots on a virtual X display (Xvfb) with the openbox window manager and
# trayer as the notification area: OvSentry's main window while monitoring, its tray menu with the
# icon once it has gone into the background, OvLauncher's main window, and OvMobile's main window with
# a phone's folder tree after a run and its filter dialog. The PNGs go to docs/screenshots/.
# BUILD=<build folder> uses an existing build (default: build/release, configured and built here).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${OV_SCREENSHOT_SESSION:-}" ]; then
  scripts/setup.sh
  build=${BUILD:-build/release}
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOV_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)" --target OvSentry OvLauncher OvMobile ovtool >/dev/null
  exec env OV_SCREENSHOT_SESSION=1 BUILD="$build" xvfb-run -a -s "-screen 0 1024x700x24" "$0"
fi

build=$BUILD
sentry="$PWD/$build/sentry/OvSentry"
mobile="$PWD/$build/mobile/OvMobile"
ovtool="$PWD/$build/ovtool/ovtool"
launcher="$PWD/$build/launcher/OvLauncher"
out="$PWD/docs/screenshots"
mkdir -p "$out"

# The pictures show the home of a made-up user, not the scratch folder of this run.
work=$(mktemp -d)
home=${OV_SCREENSHOT_HOME:-/home/anna}
if [ -e "$home" ]; then
  echo "screenshots: $home exists; name a free folder with OV_SCREENSHOT_HOME" >&2
  exit 1
fi
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work" "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$work/.run"
export OV_REGISTRY_MACHINE="$work/machine.ini" LANG=C.UTF-8 LC_ALL=
mkdir -p "$HOME/Documents/Projects" "$HOME/Pictures/Holiday" "$XDG_CONFIG_HOME/Orvanta6" "$XDG_RUNTIME_DIR" "$HOME/Backup"
chmod 700 "$XDG_RUNTIME_DIR"

# Two backup tasks of the main program (UTF-16, as it writes them) and three monitored folders, one
# of them gone, with two files still waiting from an earlier run.
task() { # file destination compress-as-zip sources...
  local file=$1 dest=$2 zip=$3
  shift 3
  {
    printf '[Global]\r\nDestination=%s\r\nDestMode=1\r\nCompress=1\r\nCompressAsZip=%s\r\nDirCount=%s\r\n' \
      "$dest" "$zip" "$#"
    local i=0
    for s in "$@"; do
      printf '[Dir%03d]\r\nSource=%s\r\nBackupMode=1\r\nExclude=tmp\r\n' "$i" "$s"
      i=$((i + 1))
    done
  } | iconv -f UTF-8 -t UTF-16 >"$file"
}
task "$HOME/Documents/Daily.buj" "$HOME/Backup" 0 "$HOME/Documents/Projects" "$HOME/Documents/Archive"
task "$HOME/Documents/Photos.buj" "$HOME/Backup" 1 "$HOME/Pictures/Holiday"
ini="$XDG_CONFIG_HOME/Orvanta6/OvSentry.ini"
"$ovtool" ini set "$ini" Config Interval 120
"$ovtool" ini set "$ini" Config Count 3
set_entry() { # index task directory retain files...
  local sec=$(printf 'Monitor%02d' "$1")
  "$ovtool" ini set "$ini" "$sec" BackupTask "$2"
  "$ovtool" ini set "$ini" "$sec" Directory "$3"
  "$ovtool" ini set "$ini" "$sec" RetainBak "$4"
  shift 4
  "$ovtool" ini set "$ini" "$sec" Count "$#"
  local i=0
  for f in "$@"; do
    "$ovtool" ini set "$ini" "$sec" "$(printf 'File%03d' "$i")" "$f"
    i=$((i + 1))
  done
}
set_entry 0 "$HOME/Documents/Daily.buj" "$HOME/Documents/Projects" 3 "Offer.odt" "Notes.txt"
set_entry 1 "$HOME/Documents/Photos.buj" "$HOME/Pictures/Holiday" 0
set_entry 2 "$HOME/Documents/Daily.buj" "$HOME/Documents/Archive" 1

# A stand-in main program in the current folder, where the programs look for it first, so the tray
# menu's "Orvanta" item is enabled.
printf '#!/bin/sh\nexit 0\n' >"$work/Orvanta"
chmod +x "$work/Orvanta"
cd "$work"

# a desktop background instead of black
convert -size 1024x700 xc:'#4a6d93' "$work/.background.png"
display -window root "$work/.background.png" || true # sets the background, then reports 1
openbox >/dev/null 2>&1 &
pids+=($!)
trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true \
  --transparent false --tint 0xdddddd >/dev/null 2>&1 &
pids+=($!)

wait_window() { # name pattern: prints the window id once it is mapped
  for _ in $(seq 300); do
    if id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) && [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "no window $1" >&2
  return 1
}
# PNGs small enough for the README: 8-bit palette, best compression.
save_png() { convert "$1" -strip -colors 128 -define png:compression-level=9 "PNG8:$2"; }

# 1. The main window, monitoring with the forced start: clock, waiting files, list images.
"$sentry" -force 2>"$work/stderr1" &
sentry_pid=$!
pids+=($sentry_pid)
win=$(wait_window "File change monitoring")
xdotool windowmove "$win" 20 20
sleep 4 # a few ticks of the countdown clock
import -window "$win" -frame "$work/main.png"
save_png "$work/main.png" "$out/ovsentry-main.png"
kill -TERM "$sentry_pid"
wait "$sentry_pid" || true

# 2. In the background: the tray icon, its balloon, and its menu on a right click.
"$sentry" -hide -force 2>"$work/stderr2" &
sentry_pid=$!
pids+=($sentry_pid)
tray=$(wait_window "panel" || true)
[ -n "$tray" ] || tray=$(xdotool search --class trayer | head -n 1)
sleep 4 # the start screen closes, the icon settles in the tray
eval "$(xdotool getwindowgeometry --shell "$tray")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3
sleep 1
import -window root "$work/root.png"
# the bottom-right part of the screen: the menu above the icon
convert "$work/root.png" -gravity SouthEast -crop 380x240+0+0 +repage "$work/tray.png"
save_png "$work/tray.png" "$out/ovsentry-tray-menu.png"
xdotool key Escape
kill -TERM "$sentry_pid"
wait "$sentry_pid" || true

# 3. OvLauncher's main window with a group of three tasks, one of them on a medium not mounted.
lini="$XDG_CONFIG_HOME/Orvanta6/OvLauncher.ini"
"$ovtool" ini set "$lini" Config TaskCount 2
"$ovtool" ini set "$lini" Config LastTask Nightly
"$ovtool" ini set "$lini" Task00 Description Office
"$ovtool" ini set "$lini" Task01 Description Nightly
"$ovtool" ini set "$lini" Task01 Username backup
"$ovtool" ini set "$lini" Task01 Parallel 1
"$ovtool" ini set "$lini" Task01 StartDelay 10
"$ovtool" ini set "$lini" Task01 StatusWindow 3
"$ovtool" ini set "$lini" Task01 PlaySound 0
"$ovtool" ini set "$lini" Task01 Count 3
"$ovtool" ini set "$lini" Task01 TaskFile00 "$HOME/Documents/Daily.buj"
"$ovtool" ini set "$lini" Task01 TaskFile01 "#$HOME/Documents/Photos.buj"
"$ovtool" ini set "$lini" Task01 TaskFile02 "/media/anna/USB-Backup/Archive.buj"
"$launcher" 2>"$work/stderr3" &
launcher_pid=$!
pids+=($launcher_pid)
win=$(wait_window "Start Orvanta under different user account")
xdotool windowmove "$win" 20 20
sleep 1
import -window "$win" -frame "$work/launcher.png"
save_png "$work/launcher.png" "$out/ovlauncher-main.png"
kill -TERM "$launcher_pid"
wait "$launcher_pid" || true

# 4. OvMobile after a run of a task from a made-up phone (a folder named as a device), and its filter
# dialog (opened by the seam OV_MOBILE_SHOW_FILTER once the run is done).
phone="$HOME/Phone"
mkdir -p "$phone/DCIM/Camera" "$phone/DCIM/Screenshots" "$phone/Music/Podcasts" "$phone/Download"
for n in 0501_101500 0502_183000 0503_090000; do printf 'JPEG' >"$phone/DCIM/Camera/IMG_2026$n.jpg"; done
printf 'PNG' >"$phone/DCIM/Screenshots/Screenshot_20260503.png"
mini="$XDG_CONFIG_HOME/Orvanta6/OvMobile.ini"
"$ovtool" ini set "$mini" DeviceFolders Count 1
"$ovtool" ini set "$mini" DeviceFolders Name01 "Pixel 7"
"$ovtool" ini set "$mini" DeviceFolders Path01 "$phone"
"$ovtool" ini set "$mini" FileFilter History0 "*.jpg|*.png"
mkdir -p "$HOME/Documents/Orvanta"
mtask="$HOME/Documents/Orvanta/Phone.dbj"
"$ovtool" ini set "$mtask" Config DeviceName "Pixel 7"
"$ovtool" ini set "$mtask" Config Destination "$HOME/Backup/%device%/%year%"
"$ovtool" ini set "$mtask" Config DirCount 1
"$ovtool" ini set "$mtask" Directories Dir00 'Pixel 7\DCIM'
"$ovtool" ini set "$mtask" FileFilter FilterMode 1
"$ovtool" ini set "$mtask" FileFilter Filter "*.jpg|*.png"
"$mobile" Phone -f 2>"$work/stderr5" &
mobile_pid=$!
pids+=($mobile_pid)
win=$(wait_window "portable device")
xdotool windowmove "$win" 10 10
xdotool windowsize "$win" 1000 640
sleep 3 # the run starts one second after the window appears
import -window "$win" -frame "$work/mobile.png"
save_png "$work/mobile.png" "$out/ovmobile-main.png"
kill -TERM "$mobile_pid"
wait "$mobile_pid" || true

OV_MOBILE_SHOW_FILTER=1 "$mobile" Phone -f 2>"$work/stderr6" &
mobile_pid=$!
pids+=($mobile_pid)
win=$(wait_window "Filter for filenames")
sleep 1
import -window "$win" -frame "$work/filter.png"
save_png "$work/filter.png" "$out/ovmobile-filter.png"
xdotool key --window "$win" Escape
kill -TERM "$mobile_pid"
wait "$mobile_pid" || true

ls -l "$out"
