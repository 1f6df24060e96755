#!/usr/bin/env python3
"""Builds the sample collection's games into OUTDIR: the sound effects (make_sounds.py), one SWF
movie per entry compiled with Haxe, and manifest.json for `gamebox-catalog create`. The entries
come from GAME/entries.json of each game folder named in ORDER below; each entry is one game of
the catalogue (a game folder may give several, compiled with different settings):

  {"title": "贪吃蛇", "swfname": "snake.swf", "defines": {"variant": "classic"},
   "memo": "操作说明：..."}

"defines" become -D name=value for the compiler (the game reads them with
haxe.macro.Compiler.getDefine). The manifest leaves out "pic": the catalogue tool captures each
thumbnail from the running movie (create --capture-missing).

  build_games.py OUTDIR [--haxe PATH] [--only GAME]
"""
import argparse, json, os, subprocess, sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The catalogue's order: the list shows games in id order.
ORDER = ['snake', 'breakout', 'pairs', 'moles', 'tiles2048', 'reaction', 'maze', 'jumper']
WIDTH, HEIGHT, FPS = 480, 360, 30


def entries_of(game):
    with open(os.path.join(HERE, game, 'entries.json'), encoding='utf-8') as f:
        entries = json.load(f)
    for entry in entries:
        for key in ('title', 'swfname', 'memo'):
            if not isinstance(entry.get(key), str) or not entry[key]:
                sys.exit('%s/entries.json: every entry needs a "%s"' % (game, key))
    return entries


def compile_movie(haxe, game, entry, sounds, out):
    background = entry.get('background', '101820')
    command = [haxe, '-cp', os.path.join(HERE, 'common'), '-cp', os.path.join(HERE, game),
               '-cp', sounds, '-main', 'Main', '-swf', out, '-swf-version', '11',
               '-swf-header', '%d:%d:%d:%s' % (WIDTH, HEIGHT, FPS, background), '-D', 'no-traces']
    for name, value in sorted(entry.get('defines', {}).items()):
        command += ['-D', '%s=%s' % (name, value)]
    result = subprocess.run(command, capture_output=True, text=True)
    # Warnings show in the build's output; errors stop it.
    if result.returncode == 0 and (result.stdout or result.stderr):
        print('%s (%s):\n%s%s' % (game, entry['swfname'], result.stdout, result.stderr),
              file=sys.stderr)
    if result.returncode != 0:
        sys.exit('compiling %s (%s) failed:\n%s%s' % (game, entry['swfname'], result.stdout,
                                                       result.stderr))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('outdir')
    ap.add_argument('--haxe', default='haxe')
    ap.add_argument('--only', help='build only this game folder (while working on it)')
    a = ap.parse_args()
    os.makedirs(a.outdir, exist_ok=True)
    sounds = os.path.join(a.outdir, 'sounds')
    subprocess.run([sys.executable, os.path.join(HERE, 'make_sounds.py'), sounds], check=True)
    games = []
    for game in ORDER:
        if a.only and game != a.only:
            continue
        if not os.path.exists(os.path.join(HERE, game, 'entries.json')):
            print('build_games: %s is not written yet, left out' % game, file=sys.stderr)
            continue
        for entry in entries_of(game):
            movie = os.path.join(a.outdir, entry['swfname'])
            compile_movie(a.haxe, game, entry, sounds, movie)
            games.append({'id': len(games) + 1, 'title': entry['title'], 'swf': entry['swfname'],
                          'swfname': entry['swfname'], 'memo': entry['memo']})
    if not games:
        sys.exit('build_games: no games')
    with open(os.path.join(a.outdir, 'manifest.json'), 'w', encoding='utf-8') as f:
        json.dump({'title': '开心小游戏盒', 'games': games}, f, ensure_ascii=False, indent=1)


if __name__ == '__main__':
    main()
