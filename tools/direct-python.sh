# Sourced by the test scripts. A python3 reached through a version manager's
# shim (pyenv) runs a chain of shell scripts before the interpreter: about two
# CPU seconds a start, and the tests start python3 hundreds of times (oracles,
# the loopback CA). The tests then find the interpreter that the shim chooses
# first on PATH, through a link in the build tree: the same python3 and
# packages, started directly.
direct_python_dir=${1:-build}/direct-python
direct_python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null || true)
if [ -n "$direct_python" ] && [ -x "$direct_python" ] &&
   [ "$(command -v python3)" != "$direct_python" ]; then
  mkdir -p "$direct_python_dir"
  ln -sfn "$direct_python" "$direct_python_dir/python3"
  PATH="$(cd "$direct_python_dir" && pwd):$PATH"
  export PATH
fi
unset direct_python direct_python_dir
