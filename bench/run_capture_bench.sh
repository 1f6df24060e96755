#!/usr/bin/env bash
# Times the thumbnails the catalogue tool takes: `gamebox-catalog create --from-folder` on a fixed
# set of generated movies without pictures of their own (tests/app/make_movie_set.py: FWS, CWS and
# ZWS in turn, every fourth one moving, so that it never holds still and plays --after-ms). Prints
# movies per second, the whole run, and the most memory the tool and its helpers held at once.
# --cores N runs it on N processors only (taskset), as on a smaller machine. Builds the tool in
# Release in BENCH_BUILD_DIR (default build-bench); GAMEBOX_CATALOG names another build to time.
#   bench/run_capture_bench.sh [--games N] [--after-ms MS] [--jobs N] [--cores N]
#
# Measured December 2026 (Release, --cores 2, a shared machine under load): 200 games in 33.5 s,
# 5.97 movies a second (0.17 s a movie) with the default 8 helpers, 4.4 GiB resident at the peak
# (libraries counted in every process); with --jobs 2, 2.70 a second. Before pictures were taken
# several at once and as soon as a movie held still, a movie took 1.7 s. Ruffle's regression
# suite (tests/tests/swfs, 4,809 movies, not part of this project) on two processors: 1,080 s,
# 4.45 movies a second, 4,762 taken, 47 left out (3 no movie by the rule, 40 refused by Ruffle
# itself, 4 showed nothing within 30 s); check of the result found nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tool="${GAMEBOX_CATALOG:-}"
if [ -z "$tool" ]; then
  build="${BENCH_BUILD_DIR:-$here/build-bench}"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF \
    -DGAMEBOX_BENCH=ON -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
  cmake --build "$build" -j2 --target gamebox-catalog gamebox-catalog-capture program_folder
  tool="$build/src/tools/gamebox-catalog"
fi
exec python3 - "$tool" "$here/tests/app/make_movie_set.py" "$@" <<'PY'
import argparse, os, subprocess, sys, tempfile, threading, time

tool, make_set = sys.argv[1:3]
ap = argparse.ArgumentParser(prog='run_capture_bench.sh')
ap.add_argument('--games', type=int, default=200)
ap.add_argument('--after-ms', type=int, default=1500)
ap.add_argument('--jobs', type=int)
ap.add_argument('--cores', type=int)
a = ap.parse_args(sys.argv[3:])


def tree_kib(root):
    """Resident memory of root and every process below it, in KiB."""
    children, rss = {}, {}
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open('/proc/%s/stat' % pid) as f:
                fields = f.read().rsplit(')', 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(pid))
            rss[int(pid)] = int(fields[21]) * os.sysconf('SC_PAGE_SIZE') // 1024
        except (OSError, IndexError, ValueError):
            pass
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        total += rss.get(pid, 0)
        todo += children.get(pid, [])
    return total


with tempfile.TemporaryDirectory(prefix='capture-bench-') as scratch:
    folder = os.path.join(scratch, 'games')
    subprocess.run([sys.executable, make_set, folder, '--count', str(a.games)], check=True,
                   stdout=subprocess.DEVNULL)
    command = [tool, 'create', '--from-folder', folder, '--out', os.path.join(scratch, 'data.xyx'),
               '--after-ms', str(a.after_ms), '--password', 'bench']
    if a.jobs:
        command += ['--jobs', str(a.jobs)]
    if a.cores:
        command = ['taskset', '-c', '0-%d' % (a.cores - 1)] + command
    start = time.monotonic()
    child = subprocess.Popen(command, stderr=subprocess.PIPE, text=True)
    peak = [0]

    def watch():
        while child.poll() is None:
            peak[0] = max(peak[0], tree_kib(child.pid))
            time.sleep(0.5)

    watcher = threading.Thread(target=watch)
    watcher.start()
    err = child.stderr.read()
    code = child.wait()
    end = time.monotonic()
    watcher.join()
    sys.stderr.write(err)
    if code not in (0, 3):
        sys.exit('gamebox-catalog failed with exit code %d' % code)
    seconds = end - start
    left_out = err.count(': left out ')
    print(' '.join(command))
    print('games %d, --after-ms %d, cores %s, jobs %s' % (a.games, a.after_ms,
          a.cores or os.cpu_count(), a.jobs or 'default'))
    print('whole run          %7.2f s' % seconds)
    print('movies per second  %7.2f  (%.3f s a movie)' % (a.games / seconds, seconds / a.games))
    print('left out           %7d' % left_out)
    print('peak memory        %7.0f MiB (the tool, its helpers and their web engines)' % (peak[0] / 1024))
PY
