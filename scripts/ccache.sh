# Sourced by scripts/test, scripts/fuzz and scripts/bench: compile through ccache, with its
# cache outside the clone so that a fresh clone (CI's) finds what earlier builds compiled.
# Sets ccache_launcher to the cmake option that turns it on (empty without ccache).
#   DRAVOLINK_CCACHE_DIR   the cache (default /var/cache/dravolink-ccache where it can be
#                          written, else ~/.cache/dravolink-ccache)
#   CCACHE_DISABLE=1       compiles everything, as without ccache
ccache_launcher=()
if command -v ccache >/dev/null; then
  if [ -z "${CCACHE_DIR:-}" ]; then
    CCACHE_DIR=${DRAVOLINK_CCACHE_DIR:-/var/cache/dravolink-ccache}
    if ! { mkdir -p "$CCACHE_DIR" && [ -w "$CCACHE_DIR" ]; } 2>/dev/null; then
      CCACHE_DIR=${XDG_CACHE_HOME:-$HOME/.cache}/dravolink-ccache
      mkdir -p "$CCACHE_DIR"
    fi
  fi
  # Paths under the clone are hashed relative to it, and the build folder's own path is left
  # out of the hash, so a clone in another folder hits too (its debugging information then
  # names the folder of the build that filled the cache).
  export CCACHE_DIR CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
  # What precompiled headers need for hits: the header is built just before its users.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  ccache_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
