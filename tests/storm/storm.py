#!/usr/bin/env python3
"""A storm of user actions on the real program and the emulated devices.

A seeded generator writes a script of plugging and unplugging each device with short random
waits, presses on the devices, slider moves, report-rate changes, profile commands and tab
clicks; it ends with every device plugged and `quit`. A reduced-variant program (--reduced) gets
its report-rate buttons instead of the slider and runs with the second mouse model. The program runs it (under whichever
sanitizer it was built with) with and without an injected fault; afterwards every index file
and every blob it lists must be whole: a profile file is never lost or left half written.
"""
import argparse
import configparser
import os
import random
import struct
import subprocess
import sys
import tempfile
import time

DEVICES = ["kb", "ms", "mp"]
TABS = ["ms_tab", "kb_tab", "mp_tab", "ms_rich_Op_tab"]
# (index file, count section, name section, blob extension, payload bytes) of each set.
SETS = [
    ("ms/msProfile.ini", "PROFILEDEVICECOUNT", "PROFILEDEVICENAME", ".config", 576),
    ("ms/msProfile.ini", "PROFILEDENGCOUNT", "PROFILEDENGNAME", ".led", 64),
    ("ms/msProfile.ini", "PROFILECOUNT", "PROFILENAME", ".pro", 512),
    ("kb/kbProfile.ini", "PROFILEDEVICECOUNT", "PROFILEDEVICENAME", ".config", 2470),
    ("kb/kbProfile.ini", "PROFILEDENGCOUNT", "PROFILEDENGNAME", ".led", 1958),
    ("kb/kbProfile.ini", "PROFILECOUNT", "PROFILENAME", ".pro", 512),
    ("mp/mpProfile.ini", "PROFILEDENGCOUNT", "PROFILEDENGNAME", ".led", 64),
]


def make_script(rng, seconds, reduced):
    """Lines of actions whose waits add up to about `seconds`."""
    lines = ["wait 2500"]
    plugged = set(DEVICES)
    budget = seconds * 1000 - 2500
    while budget > 0:
        roll = rng.random()
        if roll < 0.15:
            dev = rng.choice(DEVICES)
            lines.append(("unplug " if dev in plugged else "plug ") + dev)
            plugged ^= {dev}
        elif roll < 0.25:
            lines.append("press %s %s" % (rng.choice(["kb", "ms"]), rng.choice(["dpi", "light", "key"])))
        elif roll < 0.45:
            lines.append("set DPI_slider_%d %d" % (rng.randint(1, 6), rng.randint(0, 79)))
        elif roll < 0.55:
            rate = rng.randint(1, 4)
            lines.append(("click rate_slider%d" if reduced else "set USB_rate_slider %d") % rate)
        elif roll < 0.6:
            lines.append("select ms_report_fct_combo %d" % rng.randint(0, 3))
        elif roll < 0.75:
            lines.append("click %s" % rng.choice(["new_config_btn", "config_copy_btn", "config_delete_btn",
                                                  "recover_btn"]))
        elif roll < 0.85:
            lines.append("select config_list 0")
        else:
            lines.append("click %s" % rng.choice(TABS))
        wait = rng.choice([0, 10, 50, 120, 300, 700])
        lines.append("wait %d" % wait)
        budget -= wait + 5
    for dev in DEVICES:
        if dev not in plugged:
            lines.append("plug " + dev)
    lines += ["wait 3000", "quit"]
    return lines


def read_index(path):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    with open(path, encoding="utf-8", errors="strict") as f:
        parser.read_file(f)
    return {section.upper(): parser[section] for section in parser.sections()}


def check_files(data):
    """Problems found in the profile files; empty when every file is whole."""
    problems = []
    for root, _, files in os.walk(data):
        for name in files:
            if ".tmp-" in name:
                problems.append("temporary file left: " + os.path.join(root, name))
    for index_file, count_section, name_section, extension, payload in SETS:
        path = os.path.join(data, index_file)
        if not os.path.exists(path):
            problems.append("missing index " + index_file)
            continue
        try:
            index = read_index(path)
        except (configparser.Error, UnicodeDecodeError) as e:
            problems.append("index %s does not parse: %s" % (index_file, e))
            continue
        count = int(index.get(count_section, {}).get("count", "0"))
        names = index.get(name_section, {})
        for k in range(count):
            name = names.get(str(k), "0")
            blob = os.path.join(data, os.path.dirname(index_file), name + extension)
            if not os.path.exists(blob):
                problems.append("%s lists %s without its blob" % (index_file, name + extension))
                continue
            with open(blob, "rb") as f:
                data_bytes = f.read()
            if len(data_bytes) != 16 + payload or data_bytes[:2] != b"\xaa\x55":
                problems.append("blob %s is damaged (%d bytes)" % (blob, len(data_bytes)))
    return problems


def run(program, seconds, seed, fault, reduced):
    rng = random.Random(seed)
    script = make_script(rng, seconds, reduced)
    with tempfile.TemporaryDirectory(prefix="tavrix-storm-") as work:
        data = os.path.join(work, "data")
        env = dict(os.environ)
        env.update({"TAVRIX_DATA_DIR": data, "XDG_CONFIG_HOME": os.path.join(work, "config"),
                    "XDG_RUNTIME_DIR": work, "QT_QPA_PLATFORM": "offscreen",
                    "TAVRIX_POINTER_BACKEND": "recording"})
        script_path = os.path.join(work, "storm.txt")
        with open(script_path, "w") as f:
            f.write("\n".join(script) + "\n")
        args = [program, "--demo", "--demo-state", os.path.join(work, "state.ini"), "--script", script_path]
        if fault:
            args += ["--fault", fault]
        if reduced:
            args += ["--demo-model", "1099"]
        started = time.monotonic()
        try:
            result = subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                    timeout=seconds * 6 + 120)
        except subprocess.TimeoutExpired:
            return ["seed %d%s: the program did not end" % (seed, " with " + fault if fault else "")]
        took = time.monotonic() - started
        problems = []
        if result.returncode != 0:
            tail = result.stderr.decode(errors="replace")[-3000:]
            problems.append("exit status %d\n%s" % (result.returncode, tail))
        problems += check_files(data)
        print("storm seed %d%s: %d actions in %.1f s, %s" % (
            seed, " with " + fault if fault else "", len(script) // 2, took,
            "files whole" if not problems else "%d problems" % len(problems)))
        return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--seconds", type=int, default=10, help="length of each storm")
    parser.add_argument("--reduced", action="store_true", help="the program is the reduced variant")
    parser.add_argument("--seed", type=int, default=int(os.environ.get("TAVRIX_STORM_SEED", "1")))
    args = parser.parse_args()
    problems = []
    failed = 0
    runs = ("", "ms:drop:3")
    for fault in runs:
        found = run(args.program, args.seconds, args.seed, fault, args.reduced)
        failed += 1 if found else 0
        problems += found
    for p in problems:
        print("PROBLEM:", p)
    print("%d passed, %d failed" % (len(runs) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
