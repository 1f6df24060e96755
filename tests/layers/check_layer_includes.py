#!/usr/bin/env python3
"""Includes go down the layers only.

For a source of each layer, its own compile command (compile_commands.json) compiles a small probe
instead of the source: the probe must compile when it includes the headers that layer sees, and
must fail, on that very header not being found, when it includes a header of any layer above.

Usage: check_layer_includes.py BUILD_DIR SOURCE_DIR
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile

# The layers bottom up, each with one of its headers (what a layer below must not find).
LAYERS = [
    ("files", "files/file_services.h"),
    ("jet", "jet/error.h"),
    ("swf", "swf/reader.h"),
    ("common", "common/catalog_rules.h"),
    ("search", "search/title_search.h"),
    ("platform", "platform/shell.h"),
    ("data", "data/catalog.h"),
    ("input", "input/game_keys.h"),
    ("windows", "ui/find_bar.h"),
    ("app", None),  # main() only: nothing to include
    ("tools", "tools/manifest.h"),
]
# The upper layers' headers that are not the layer's representative above but must stay out of
# reach all the same: the second folder of the data layer.
EXTRA_UPPER = {"data": ["userdata/user_games.h"]}

# A source of each target, and headers its target sees (its own, and one of a layer it links).
TARGETS = [
    ("files", "src/files/file_services.cpp", ["files/file_services.h"]),
    ("jet", "src/jet/error.cpp", ["jet/error.h", "files/file_services.h"]),
    ("swf", "src/swf/reader.cpp", ["swf/reader.h"]),
    ("common", "src/common/catalog_rules.cpp", ["common/catalog_rules.h", "swf/reader.h"]),
    ("common", "src/common/catalog_password.cpp", ["common/catalog_password.h", "jet/text.h"]),
    ("common", "src/common/catalog_writer.cpp", ["common/catalog_writer.h"]),
    ("common", "src/common/folders.cpp", ["common/folders.h", "files/file_services.h"]),
    ("search", "src/search/title_search.cpp", ["search/title_search.h"]),
    ("platform", "src/platform/shell.cpp", ["platform/shell.h", "common/folders.h"]),
    ("data", "src/data/catalog.cpp", ["data/catalog.h", "platform/shell.h"]),
    ("data", "src/data/game_list_reader.cpp", ["data/game_list_reader.h", "common/folders.h"]),
    ("data", "src/userdata/user_games.cpp", ["userdata/user_games.h"]),
    ("input", "src/input/game_keys.cpp", ["input/game_keys.h", "userdata/key_settings.h"]),
    ("windows", "src/ui/find_bar.cpp", ["ui/find_bar.h", "data/catalog.h", "search/pinyin.h"]),
    ("app", "src/app/main.cpp", ["ui/find_bar.h"]),
    ("tools", "src/tools/manifest.cpp", ["tools/manifest.h", "jet/value.h"]),
]


def probe_command(entry, probe):
    """The entry's compiler and flags, checking probe's syntax only."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    command = [words[0]]
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
        elif word in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
        elif word not in ("-MD", "-MMD") and word != entry["file"]:
            command.append(word)
    return command + ["-fsyntax-only", probe]


def compile_probe(entry, header, folder):
    probe = os.path.join(folder, "probe.cpp")
    with open(probe, "w") as out:
        out.write('#include "%s"\n' % header)
    result = subprocess.run(probe_command(entry, probe), cwd=entry["directory"],
                            capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def main():
    build, source = sys.argv[1], sys.argv[2]
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = {os.path.realpath(e["file"]): e for e in json.load(f)}
    rank = {name: i for i, (name, _) in enumerate(LAYERS)}
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for layer, path, visible in TARGETS:
            entry = entries.get(os.path.realpath(os.path.join(source, path)))
            if entry is None:
                failures.append("%s: not in compile_commands.json" % path)
                continue
            for header in visible:
                code, output = compile_probe(entry, header, folder)
                if code != 0:
                    failures.append("%s (%s) does not compile with %s:\n%s"
                                    % (path, layer, header, output))
            above = []
            for name, header in LAYERS[rank[layer] + 1:]:
                above += ([header] if header else []) + EXTRA_UPPER.get(name, [])
            for header in above:
                code, output = compile_probe(entry, header, folder)
                # clang's and gcc's words for this very header missing, not for one it includes
                missing = ("'%s' file not found" % header in output
                           or "%s: No such file or directory" % header in output)
                if code == 0 or not missing:
                    failures.append("%s (%s) reaches %s, a layer above:\n%s"
                                    % (path, layer, header, output or "compiled"))
    for failure in failures:
        print("FAIL " + failure)
    if failures:
        return 1
    print("%d sources: every include up a layer is refused" % len(TARGETS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
