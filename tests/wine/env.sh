# Sourced with the session directory: where Wine is and how it is set up for
# the test run. Debian's wine64 package keeps its programs in /usr/lib/wine.
session_dir="$(cd "$1" && pwd)"
WINE="$(command -v wine64 || echo /usr/lib/wine/wine64)"
WINESERVER="$(command -v wineserver || echo /usr/lib/wine/wineserver)"
export WINEPREFIX="$session_dir/prefix"
# No Mono or Gecko install prompts; no Wine debug chatter in test output.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="-all"
