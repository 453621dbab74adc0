#!/usr/bin/env bash
# Runs a command the way tests must run: test mode, private XDG folders, a private D-Bus session with an
# unlocked keyring of its own, and a virtual display. Nothing of the user's is touched.
set -euo pipefail
if [ -z "${TOLVA_TEST_ENV_INNER:-}" ]; then
  root=$(mktemp -d /tmp/tolva-test.XXXXXX)
  trap 'rm -rf "$root"' EXIT
  mkdir -p "$root"/{home,data,config,cache,runtime}
  chmod 700 "$root/runtime"
  export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" \
         XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime"
  export TOLVA_PROBE="${TOLVA_PROBE:-test}" TOLVA_TEST_ENV_INNER=1
  # The virtual display has no GPU: GTK's GL renderer would run on the software rasterizer and cost every
  # test that shows a window twice the processor time of its own work. GTK draws with cairo instead, as
  # it does where GL is missing.
  # WebKit's compositing likewise runs on the software rasterizer there and costs every page a seventh more
  # processor time; pages draw as they do on a machine without GL.
  export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory GTK_USE_PORTAL=0 GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1 \
         GSK_RENDERER=${GSK_RENDERER:-cairo} WEBKIT_DISABLE_COMPOSITING_MODE=${WEBKIT_DISABLE_COMPOSITING_MODE:-1}
  unset WAYLAND_DISPLAY
  status=0
  dbus-run-session --config-file="$(cd "$(dirname "$0")" && pwd)/dbus-test.conf" -- "$0" "$@" || status=$?
  exit $status
fi
# Inside the private session: an unlocked keyring for libsecret, then the display.
eval "$(printf 'tolva-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
export GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
exec xvfb-run -a -s "-screen 0 1600x1200x24" "$@"
