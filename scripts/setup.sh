#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: when everything is already installed it only checks and returns.
set -euo pipefail

packages=(
  # the build of every program: compilers, Qt (Core and DBus for the libraries, Widgets and
  # PrintSupport for the three programs' windows), gettext for the message catalogues in po/
  cmake ninja-build pkg-config g++
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libqt6network6 libqt6printsupport6 gettext
  # common/: zlib and OpenSSL for the copy engine (gzip, zip, AES), PCRE2 for the file selection,
  # ACLs and xattrs for copying a file's metadata, libmtp for OvMobile's phones
  zlib1g-dev libpcre2-dev libssl-dev libacl1-dev libattr1-dev libmtp-dev
  # OvLauncher: libcurl for the error report mail, XCB for the programs' windows (power actions)
  libcurl4-openssl-dev libxcb1-dev libxcb-res0-dev libxcb-ewmh-dev libxcb-icccm4-dev
  # OvLauncher: PAM for a run of the main program under another account (common/platform/RunAs)
  libpam0g-dev
  # nothing includes libsystemd (logind and systemd are reached over D-Bus); kept so that a
  # machine set up before stays the same
  libsystemd-dev
  # scripts/test.sh: the tests, and clang with libFuzzer for the fuzz targets; -DOV_BENCH=ON: bench/
  libgtest-dev libgmock-dev clang libclang-rt-14-dev libbenchmark-dev
  # copy_tests and interop_tests: the archives checked against the peer tools (pigz also reads the
  # blocks of a parallel deflate); bench/: rsync, and pigz beside the 1 GiB gzip copy
  gzip pigz zip unzip 7zip libarchive-tools rsync attr acl
  python3 python3-cryptography
  # launcher_mail_tests: the SMTP server; launcher_power_tests and launcher_sched_tests: logind
  # and the scheduler's bus as python-dbusmock on a private bus, systemd's own tools
  python3-aiosmtpd python3-dbusmock dbus systemd util-linux libglib2.0-bin
  # desktop entries (OvSentry's autostart, OvLauncher's shortcuts); windows on Xvfb with and
  # without openbox (OvLauncher's power tests, platform_tests); scripts/screenshots.sh
  desktop-file-utils xvfb xauth openbox x11-apps x11-utils imagemagick trayer xdotool
  # ovtool_tests: OvMobile's device commands on umockdev's devices
  umockdev
  # time zone data: the time-slot tests run across a daylight-saving change in Europe/Berlin
  tzdata
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
else
  sudo=
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
