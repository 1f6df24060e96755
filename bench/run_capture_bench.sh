#!/usr/bin/env bash
# Times the thumbnails the catalogue tool takes: `gamebox-catalog create --from-folder` on a folder
# of generated movies without pictures of their own, each progress line stamped as it arrives.
# Prints the first picture (the web engine starting included), the later ones (median and
# slowest), the whole run, and the peak memory of the largest process (the tool or its web
# process). Builds the tool in Release in BENCH_BUILD_DIR (default build-bench); GAMEBOX_CATALOG
# names another build of the tool to time instead.
#   bench/run_capture_bench.sh [--games N] [--after-ms MS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tool="${GAMEBOX_CATALOG:-}"
if [ -z "$tool" ]; then
  build="${BENCH_BUILD_DIR:-$here/build-bench}"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGAMEBOX_TESTS=OFF \
    -DGAMEBOX_BENCH=ON -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" >/dev/null
  cmake --build "$build" -j2 --target gamebox-catalog
  tool="$build/src/tools/gamebox-catalog"
fi
exec python3 - "$tool" "$here/tests/app/make_test_movie.py" "$@" <<'EOF'
import argparse, os, resource, statistics, subprocess, sys, tempfile, time

tool, make_movie = sys.argv[1:3]
ap = argparse.ArgumentParser(prog='run_capture_bench.sh')
ap.add_argument('--games', type=int, default=20)
ap.add_argument('--after-ms', type=int, default=1500)
a = ap.parse_args(sys.argv[3:])

with tempfile.TemporaryDirectory(prefix='capture-bench-') as scratch:
    folder = os.path.join(scratch, 'games')
    os.mkdir(folder)
    for n in range(a.games):
        colour = '%02x%02x%02x' % ((n * 53) % 256, (n * 101) % 256, (n * 197) % 256)
        subprocess.run([sys.executable, make_movie, os.path.join(folder, 'game%03d.swf' % n),
                        '--background', colour, '--frames', '24', '--square', 'ffffff'],
                       check=True)
    command = [tool, 'create', '--from-folder', folder, '--out', os.path.join(scratch, 'data.xyx'),
               '--after-ms', str(a.after_ms), '--password', 'bench']
    start = time.monotonic()
    child = subprocess.Popen(command, stderr=subprocess.PIPE, text=True)
    stamps = []
    for line in child.stderr:
        if line.startswith('['):
            stamps.append(time.monotonic())
        else:
            sys.stderr.write(line)
    code = child.wait()
    end = time.monotonic()
    if code != 0:
        sys.exit('gamebox-catalog failed with exit code %d' % code)
    # Line k comes as picture k is begun; the last one ends when the catalogue is written.
    pictures = [b - a for a, b in zip(stamps, stamps[1:] + [end])]
    later = pictures[1:]
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    print(' '.join(command))
    print('games %d, --after-ms %d' % (a.games, a.after_ms))
    print('start to first line      %6.3f s' % (stamps[0] - start))
    print('first picture            %6.3f s  (web engine start included)' % pictures[0])
    if later:
        print('later pictures           %6.3f s median, %.3f s slowest, %.3f s fastest'
              % (statistics.median(later), max(later), min(later)))
        print('later, beyond --after-ms %6.3f s median' % (statistics.median(later) - a.after_ms / 1000))
    print('whole run                %6.3f s' % (end - start))
    print('peak memory of the largest process %.0f MiB' % peak)
EOF
