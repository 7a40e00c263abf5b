#!/usr/bin/env bash
# Builds the suite and shows the shared library at work through ovtool: a settings file is written,
# read back and listed in a temporary folder, the start-up helpers report what they find, and a backup
# task file is checked and read, its log name found, names filtered and placeholders replaced; a file
# is copied and verified, encrypted and decrypted again, and written as gzip, zip and AES zip for
# gzip, unzip and 7-Zip to check. Last, OvSentry runs in the background on a monitored folder and
# backs up its changes as gzip copies with previous versions, writes the day's log and ends on SIGTERM;
# OvLauncher runs two groups unattended against a stand-in for the main program, and a failed run's
# error report mail is received by a local test SMTP server (aiosmtpd on 127.0.0.1); and OvMobile backs
# up a made-up phone unattended from a task file and shows the tree and its log.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
build=build/release
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOV_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
ovtool="$build/ovtool/ovtool"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" OV_REGISTRY_MACHINE="$work/machine.ini"
mkdir -p "$HOME"
ini="$work/OvSentry.ini"

step() { printf '\n$ %s\n' "$*"; "$@"; }

step "$ovtool" ini set "$ini" Config Interval 30
step "$ovtool" ini set "$ini" Config Directory "$HOME/Documents/Projekte – 2026"
step "$ovtool" ini set "$ini" Dir01 Task "$HOME/Orvanta/Daily.buj"
step "$ovtool" ini get "$ini" config INTERVAL
step "$ovtool" ini dump "$ini"
printf '\nThe file as written (UTF-16LE with its mark):\n'
od -A d -t x1 -N 48 "$ini"
printf '\n$ %s\n' "$ovtool ini get $ini Config Missing"
"$ovtool" ini get "$ini" Config Missing || echo "(exit code $?)"
step "$ovtool" info
printf '\n$ LANG=de_DE.UTF-8 %s info\n' "$ovtool"
LANG=de_DE.UTF-8 LC_ALL= "$ovtool" info

printf '\n# A backup task file of the main program (UTF-16LE, as Orvanta writes it):\n'
mkdir -p "$work/Projekte"
task="$work/Daily.buj"
printf '[Global]\r\nDestination=%s/backup\r\nCompress=1\r\nDirCount=2\r\nLogName=%%dest%%/%%taskname%%-%%yam%%.log\r\n[Dir001]\r\nSource=%s\r\nFilterMode=2\r\nFilter=*.tmp|~*\r\nDirFilter=#^(cache|tmp)$\r\n' \
  "$work" "$work/Projekte" | iconv -f UTF-8 -t UTF-16 >"$task"
step "$ovtool" checktask --sources "$task"
step "$ovtool" task show "$task"
step "$ovtool" task logname "$task" "$work/logs"
printf '\n$ %s\n' "printf 'a.txt\\nb.TMP\\n~c.doc\\nREADME\\n' | $ovtool filter --mode exclude '*.tmp|~*'"
printf 'a.txt\nb.TMP\n~c.doc\nREADME\n' | "$ovtool" filter --mode exclude '*.tmp|~*'
step "$ovtool" filter --regex '(a+)+$' "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!" aaa
step "$ovtool" expand --set date 'Backup_%date%_%time%_%dow%_%d#7%' --now 2010-12-04T14:05:09 --counter 1
step "$ovtool" expand --set path '%perspath%/%user%@%computername%'
step "$ovtool" volume "$work"
step "$ovtool" expand --now 2026-12-31T23:59:00 --volume BACKUP '/media/%volume%/%yaw%/%date%'

printf '\n# Copies through the copy engine:\n'
head -c 3000000 /dev/urandom >"$work/photo.raw"
mkdir -p "$work/backup"
step "$ovtool" copy "$work/photo.raw" "$work/backup/photo.raw" --verify
printf '\n$ %s\n' "$ovtool copy $work/photo.raw $work/backup/photo.raw"
"$ovtool" copy "$work/photo.raw" "$work/backup/photo.raw" || echo "(exit code $?)"
printf 'Pässwort-1\n' >"$work/password"
step "$ovtool" encrypt --password-file "$work/password" "$work/photo.raw" "$work/photo.aes"
step "$ovtool" decrypt --password-file "$work/password" "$work/photo.aes" "$work/photo.back"
step cmp "$work/photo.raw" "$work/photo.back" && echo "the decrypted copy is identical"

printf '\n# Compressed and encrypted copies, checked by the tools of other people:\n'
seq 1 200000 >"$work/numbers.txt"
step "$ovtool" copy "$work/numbers.txt" "$work/backup/numbers.txt.gz" --gzip --verify
step gzip -t "$work/backup/numbers.txt.gz"
step "$ovtool" copy "$work/numbers.txt" "$work/backup/numbers.txt.zip" --zip --verify
step unzip -l "$work/backup/numbers.txt.zip"
step "$ovtool" copy "$work/numbers.txt" "$work/backup/secret.zip" --zip --encrypt --password-file "$work/password"
step 7zz t -p"$(head -n 1 "$work/password")" "$work/backup/secret.zip"
step "$ovtool" verify "$work/backup/secret.zip" --zip --source "$work/numbers.txt" --password-file "$work/password"

printf '\n# OvSentry: a monitored folder backed up as gzip copies with two previous versions\n'
sentry="$build/sentry/OvSentry"
watched="$work/Projekte – Sentry"
sentrydest="$work/sentry-backup"
settings="$XDG_CONFIG_HOME/Orvanta6"
mkdir -p "$watched" "$sentrydest" "$settings"
stask="$work/Sentry.buj"
printf '[Global]\r\nDestination=%s\r\nDestMode=1\r\nCompress=1\r\nDirCount=1\r\n[Dir000]\r\nSource=%s\r\nBackupMode=1\r\nExclude=tmp\r\n' \
  "$sentrydest" "$watched" | iconv -f UTF-8 -t UTF-16 >"$stask"
sini="$settings/OvSentry.ini"
"$ovtool" ini set "$sini" Config Interval 5
"$ovtool" ini set "$sini" Config WriteLog 1
"$ovtool" ini set "$sini" Config Count 1
"$ovtool" ini set "$sini" Monitor00 BackupTask "$stask"
"$ovtool" ini set "$sini" Monitor00 Directory "$watched"
"$ovtool" ini set "$sini" Monitor00 RetainBak 2
step "$ovtool" ini dump "$sini"

# Waits up to a minute for a condition (a shell command) to hold.
wait_for() {
  for _ in $(seq 600); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  return 1
}
copies() { find "$sentrydest" -type f -name "$1" | wc -l; }

printf '\n$ %s -hide -force &   (offscreen, in the background: no window, monitoring at once)\n' "$sentry"
state="$work/sentry-state"
QT_QPA_PLATFORM=offscreen OV_SENTRY_STATE_FILE="$state" XDG_RUNTIME_DIR="$work" \
  "$sentry" -hide -force 2>"$work/sentry-stderr" &
sentry_pid=$!
wait_for '[ "$(cat "$state" 2>/dev/null)" = "visible=0 monitoring=1" ]'
echo "OvSentry runs as process $sentry_pid: $(cat "$state")"

for version in 1 2 3; do
  printf 'Notizen, Fassung %s\n' "$version" >"$watched/Notizen.txt"
  printf 'scratch\n' >"$watched/ignored.tmp"
  echo "changed Notizen.txt (version $version) and ignored.tmp; waiting for the next backup (interval 5 s)"
  case $version in
    1) wait_for '[ "$(copies "Notizen.txt.gz")" = 1 ]' ;;
    2) wait_for '[ "$(copies "Notizen.bak-1.txt.gz")" = 1 ]' ;;
    3) wait_for '[ "$(copies "Notizen.bak-2.txt.gz")" = 1 ]' ;;
  esac
done

printf '\nThe backup copies (the current one and two previous versions; *.tmp is excluded by the task):\n'
(cd "$sentrydest" && find . -type f | sort)
printf '\nTheir content, read by gzip:\n'
find "$sentrydest" -type f -name 'Notizen*.gz' | sort | while IFS= read -r f; do
  printf '%s: %s\n' "$(basename "$f")" "$(gzip -dc "$f")"
done
printf '\nThe day'"'"'s log (%s):\n' "$(basename "$settings"/OvSentry*.log)"
cat "$settings"/OvSentry*.log

printf '\n$ kill -TERM %s   (ends OvSentry cleanly; it saves its settings)\n' "$sentry_pid"
kill -TERM "$sentry_pid"
wait "$sentry_pid" && echo "OvSentry ended with exit code 0"
step "$ovtool" ini dump "$sini"

printf '\n# OvLauncher: two backup groups run unattended against a stand-in for the main program\n'
# The stand-in ("Orvanta" of the tests) records the command lines it is started with.
cmake -S . -B "$build" -DOV_TESTS=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target OvLauncher ov_fake_orvanta >/dev/null
launcher="$build/launcher/OvLauncher"
"$ovtool" ini set "$OV_REGISTRY_MACHINE" 'Software\Orvanta6' Program "$PWD/$build/tests/fake-orvanta/Orvanta"
for t in Documents Mail Photos Music Videos; do printf '[Global]\r\nDestination=%s/backup\r\n' "$work" >"$work/$t.buj"; done
lini="$settings/OvLauncher.ini"
"$ovtool" ini set "$lini" Config TaskCount 2
"$ovtool" ini set "$lini" Task00 Description "Office"
"$ovtool" ini set "$lini" Task00 Count 2
"$ovtool" ini set "$lini" Task00 TaskFile00 "$work/Documents.buj"
"$ovtool" ini set "$lini" Task00 TaskFile01 "$work/Mail.buj"
"$ovtool" ini set "$lini" Task01 Description "Media"
"$ovtool" ini set "$lini" Task01 Parallel 1
"$ovtool" ini set "$lini" Task01 StartDelay 5
"$ovtool" ini set "$lini" Task01 Count 3
"$ovtool" ini set "$lini" Task01 TaskFile00 "$work/Photos.buj"
"$ovtool" ini set "$lini" Task01 TaskFile01 "#$work/Music.buj"
"$ovtool" ini set "$lini" Task01 TaskFile02 "$work/Videos.buj"
export OV_FAKE_ORVANTA_RECORD="$work/orvanta-starts.jsonl"
printf '\n$ %s Office Media -force -logmode:1   (no display needed)\n' "$launcher"
env -u DISPLAY -u WAYLAND_DISPLAY "$launcher" Office Media -force -logmode:1 && echo "exit status 0: no error"
printf '\nThe command lines the main program got (one instance for Office, one per ticked task of Media):\n'
cat "$OV_FAKE_ORVANTA_RECORD"
printf '\n$ %s Office Weekly -force -logmode:1   (with the main program failing: exit code 4)\n' "$launcher"
OV_FAKE_ORVANTA_EXIT=4 env -u DISPLAY -u WAYLAND_DISPLAY "$launcher" Office Weekly -force -logmode:1 ||
  echo "exit status $?: the run had errors"
printf '\nThe run log, appended after each run (%s, Windows-1252 with CR LF):\n' "$settings/OvLauncher.log"
iconv -f WINDOWS-1252 -t UTF-8 "$settings/OvLauncher.log" | tr -d '\r'

printf '\n# OvLauncher: the error report mail of a failed run, received by a local test SMTP server\n'
# aiosmtpd on 127.0.0.1 (the server of the mail tests); it keeps each mail it receives as a file.
coproc SMTP { exec /usr/bin/python3 tests/fixtures/smtp_test_server.py --dir "$work/smtp" --max-seconds 300; }
smtp_pid=$SMTP_PID
read -r _ ports <&"${SMTP[0]}"
port=$(/usr/bin/python3 -c 'import json, sys; print(json.loads(sys.argv[1])["plain"])' "$ports")
"$ovtool" ini set "$lini" Mail SMTP 127.0.0.1
"$ovtool" ini set "$lini" Mail Port "$port"
"$ovtool" ini set "$lini" Mail Sender backup@example.org
"$ovtool" ini set "$lini" Mail Recipients admin@example.org
"$ovtool" ini set "$lini" Mail Subject "OvLauncher: the nightly backup failed"
"$ovtool" ini set "$lini" Mail Enabled 1
printf '\n$ %s Office -force -logmode:1   (the main program failing; mail to 127.0.0.1:%s)\n' "$launcher" "$port"
OV_FAKE_ORVANTA_EXIT=4 env -u DISPLAY -u WAYLAND_DISPLAY "$launcher" Office -force -logmode:1 ||
  echo "exit status $?: the run had errors"
kill -TERM "$smtp_pid"
wait "$smtp_pid" || true
mail=$(ls "$work"/smtp/spool/*.eml | head -n 1)
printf '\nThe mail the server received (%s):\n' "$(basename "$mail")"
tr -d '\r' <"$mail" | grep -E '^(From|To|Subject):'
printf '...\n'
# the first lines of the body, after the headers' blank line
tr -d '\r' <"$mail" | sed -n '/^$/,$p' | sed -n '2,9p'

printf '\n# OvMobile: a made-up phone (a folder named as a device, with a DCIM folder) backed up unattended\n'
printf '# from a task file whose destination holds placeholders; the log goes to db-<task>.log.\n'
mobile="$build/mobile/OvMobile"
phone="$work/Phone of Anna"
mkdir -p "$phone/DCIM/Camera" "$phone/DCIM/Screenshots" "$phone/Music"
printf 'JPEG 1' >"$phone/DCIM/Camera/IMG_20260501_101500.jpg"
printf 'JPEG 2' >"$phone/DCIM/Camera/IMG_20260502_183000.jpg"
printf 'PNG' >"$phone/DCIM/Screenshots/Screenshot_1.png"
printf 'notes' >"$phone/DCIM/notes.txt"
msettings="$XDG_CONFIG_HOME/Orvanta6"
mkdir -p "$msettings" "$HOME/Documents/Orvanta"
step "$ovtool" ini set "$msettings/OvMobile.ini" DeviceFolders Count 1
step "$ovtool" ini set "$msettings/OvMobile.ini" DeviceFolders Name01 "Anna's phone"
step "$ovtool" ini set "$msettings/OvMobile.ini" DeviceFolders Path01 "$phone"
mtask="$HOME/Documents/Orvanta/Phone.dbj"
step "$ovtool" ini set "$mtask" Config DeviceName "Anna's phone"
step "$ovtool" ini set "$mtask" Config Destination "$work/phone-backup/%device%/%year%-%month%"
step "$ovtool" ini set "$mtask" Config Compress 1
step "$ovtool" ini set "$mtask" Config DirCount 1
step "$ovtool" ini set "$mtask" Directories Dir00 "Anna's phone\\DCIM"
printf '\n$ %s Phone -f -c   (offscreen: loads the task, runs it, writes the log and ends)\n' "$mobile"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" "$mobile" Phone -f -c 2>"$work/mobile-stderr"
echo "OvMobile ended with exit code $?"
printf '\nThe destination tree (jpg and png are in the no-compression list, the rest is gzip):\n'
(cd "$work/phone-backup" && find . | sort)
printf '\nThe log file %s:\n' "$msettings/db-Phone.log"
cat "$msettings/db-Phone.log"
