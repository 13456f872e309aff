#!/bin/busybox sh
# The console test's virtual machine: its first process. It runs test_skin
# on the first virtual terminal, with its framebuffer, in each case below,
# and tells the host how each went in lines that start with "@@ " on the
# serial line. A case that needs a key says "@@ waiting NAME" once the
# template is saved, and the host sends keys (or Ctrl-C) until it ends;
# "@@ ended NAME ..." gives its status, what it said and the console after.
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
export PATH=/bin LD_LIBRARY_PATH=/test/lib
serial=/dev/ttyS0
say() { echo "@@ $*" >"$serial"; }
tty=/dev/tty1
initial=$(/test/console_helper state $tty)
say "console $initial"

# Runs test_skin with the given arguments on the virtual terminal, in a
# directory of its own, as the terminal's own session.
start() {
  name=$1
  shift
  mkdir -p "/tmp/$name"
  cd "/tmp/$name" || exit 1
  setsid -c /test/test_skin "$@" <>"$tty" >stdout 2>stderr &
  pid=$!
}

# Runs it as a script on the virtual terminal would: a shell of the
# terminal's session (its controlling terminal) runs it with standard input
# /dev/null.
start_scripted() {
  name=$1
  shift
  mkdir -p "/tmp/$name"
  cd "/tmp/$name" || exit 1
  setsid -c sh -c '/test/test_skin "$@" </dev/null; exit $?' sh "$@" <>"$tty" >stdout 2>stderr &
  pid=$!
}

# A run that should end by itself is killed after 30 s (and so fails).
bounded() {
  (sleep 30; kill -KILL "$pid" 2>/dev/null) &
  watchdog=$!
  ended
  kill "$watchdog" 2>/dev/null
}

# Waits until the template is saved (the file whole under its name), or
# the run has ended; at most 60 s.
saved() {
  n=0
  while [ "$(stat -c %s test_skin.bmp 2>/dev/null)" != 308278 ] && kill -0 "$pid" 2>/dev/null; do
    n=$((n + 1))
    [ "$n" -lt 600 ] || return 1
    sleep 0.1
  done
}

ended() {
  wait "$pid"
  status=$?
  sum=$(sha256sum test_skin.bmp 2>/dev/null | cut -d' ' -f1)
  say "ended $name status=$status file=${sum:-none} err=$(tr '\n' '|' <stderr) out=$(tr '\n' '|' <stdout) console=$(/test/console_helper state $tty)"
}

# Booted with another framebuffer mode, one run as a script would start
# it, after the framebuffer's mode as the kernel set it.
case " $(cat /proc/cmdline) " in
*" testskin.mode "*)
  say "mode $(cat /sys/class/graphics/fb0/virtual_size | tr , x) $(cat /sys/class/graphics/fb0/bits_per_pixel)"
  start_scripted mode --check
  bounded
  say "done"
  poweroff -f
  ;;
esac

# A key from the host's keyboard, and the screen as the host sees it.
start key
saved && say "waiting key"
ended

# The check, which reads the framebuffer back; a key from the host.
start check --check
saved && say "waiting check"
ended

# Ctrl-C from the host's keyboard.
start ctrl-c
saved && say "waiting ctrl-c"
ended

# SIGTERM from another process.
start sigterm
saved && sleep 0.5 && kill -TERM "$pid"
ended

# A crash (SIGSEGV, as a fault would raise it) in the graphics mode: the
# console is put back in text mode all the same.
start crash
saved && sleep 0.5 && kill -SEGV "$pid"
ended

# No framebuffer: its device gone.
mv /dev/fb0 /dev/fb0.away
start no-framebuffer
ended
mv /dev/fb0.away /dev/fb0

# From a script: standard input /dev/null, the virtual terminal still the
# controlling terminal. The file is saved and the run ends by itself.
start_scripted script
bounded
start_scripted script-check --check
bounded

# With no controlling terminal at all: what the console needs is said.
mkdir -p /tmp/no-terminal
cd /tmp/no-terminal || exit 1
setsid /test/test_skin </dev/null >stdout 2>stderr &
pid=$!
name=no-terminal
bounded

# Many runs ended by a key in a row: the key put in the terminal's input
# here, the space bar's press and release, until each run ends.
runs=${TEST_SKIN_KEY_RUNS:-50}
clean=0
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  start "repeat"
  saved
  n=0
  while kill -0 "$pid" 2>/dev/null && [ "$n" -lt 200 ]; do
    /test/console_helper press "$tty" 57
    n=$((n + 1))
    sleep 0.05
  done
  wait "$pid"
  status=$?
  state=$(/test/console_helper state $tty)
  if [ "$status" = 0 ] && [ ! -s stderr ] && [ "$state" = "$(echo "$initial")" ]; then
    clean=$((clean + 1))
  else
    say "repeat $i status=$status err=$(tr '\n' '|' <stderr) console=$state"
  fi
  cd /
  rm -rf /tmp/repeat
done
say "repeated $clean of $runs"
say "done"
poweroff -f
