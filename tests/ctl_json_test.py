#!/usr/bin/env python3
"""Every read command of tavrixctl with --json prints one object that Python's json module
parses, with the fields a script relies on; names with quotes, braces and non-ASCII
letters come through intact."""
import argparse
import json
import os
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ctl", required=True)
    parser.add_argument("--install", required=True, help="folder holding the default blobs")
    parser.add_argument("--manual", required=True, help="the manual page of tavrixctl")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="tavrix-json-") as root:
        # A runtime folder of its own: no window of the user's or of another test gets the commands.
        runtime = os.path.join(root, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, TAVRIX_DATA_DIR=os.path.join(root, "data"), TAVRIX_INSTALL_DIR=options.install,
                   XDG_RUNTIME_DIR=runtime)
        state = os.path.join(root, "state.ini")

        def ctl(*args, demo=True, status=0):
            command = [options.ctl] + (["--demo", "--demo-state", state] if demo else []) + list(args)
            run = subprocess.run(command, env=env, capture_output=True, timeout=60)
            if run.returncode != status:
                sys.exit(f"{command}: status {run.returncode}, wanted {status}\n{run.stderr.decode(errors='replace')}")
            return run.stdout

        objects = []

        def parsed(*args, **kw):
            out = ctl("--json", *args, **kw)
            try:
                objects.append((args[0], json.loads(out.decode("utf-8"))))
                return objects[-1][1]
            except (UnicodeDecodeError, json.JSONDecodeError) as error:
                sys.exit(f"{args}: not one JSON object ({error}):\n{out!r}")

        # Data to read: profiles made by settings changes, an export imported under an awkward name.
        ctl("set", "ms", "dpi", "2", "2600", "rate", "1000")
        ctl("set", "kb", "colour", "336699")
        ctl("set", "mp", "mode", "2")
        export = os.path.join(root, "p.tavrixprofile")
        ctl("profile", "export", "ms-device", "profile1", export, demo=False)
        awkward = 'say "hi" {x}; 名前 ü'
        ctl("profile", "import", "ms-device", export, "--name", awkward, demo=False)

        checks = []
        devices = parsed("devices")
        checks.append(("devices", isinstance(devices["interfaces"], list) and devices["count"] == len(devices["interfaces"])
                       and any(i["ours"] and i.get("role") == "command" for i in devices["interfaces"])))
        info = parsed("info", "ms")
        checks.append(("info", info["result"] == 1 and len(bytes.fromhex(info["data"])) == 33))
        settings = parsed("read-settings", "mp", "0", "21")
        checks.append(("read-settings", settings["result"] == 1 and len(bytes.fromhex(settings["data"])) == 21))
        keys = parsed("read-keys", "ms", "0")
        checks.append(("read-keys", keys["result"] == 1 and len(keys["data"]) > 0))
        mouse = parsed("get", "ms")
        checks.append(("get ms", mouse["result"] == 1 and mouse["rate"] == 1000 and len(mouse["dpi"]) == 6
                       and mouse["dpi"][1]["step"] == 25 and mouse["dpi"][1]["dpi"] == 2600
                       and mouse["dpi"][1]["stage"] == 2))
        keyboard = parsed("get", "kb")
        checks.append(("get kb", keyboard["light"]["colour"] == "#336699"))
        pad = parsed("get", "mp")
        checks.append(("get mp", pad["light"]["mode"] == 2))
        profiles = parsed("profile", "list", demo=False)
        mouse_device = next(s for s in profiles["sets"] if s["set"] == "ms-device")
        checks.append(("profile list", [p["name"] for p in mouse_device["profiles"]] == ["profile1", awkward]
                       and len(profiles["sets"]) == 7))
        macros = parsed("macro", "list", "kb", demo=False)
        checks.append(("macro list", macros == {"library": "kb", "macros": []}))
        functions = parsed("functions", "kb", demo=False)
        checks.append(("functions", any(f["name"] == "media_play" and f["code"] == "30cd00" and f["device"] == "kb"
                                        for f in functions["functions"])))
        made = parsed("profile", "new", "kb-light", "night")
        checks.append(("profile new", made["name"] == "night" and made["result"] == 1))
        copied = parsed("profile", "copy", "kb-light", "night", demo=False)
        checks.append(("profile copy", copied["name"] == "night_copy" and copied["from"] == "night"))
        renamed = parsed("profile", "rename", "kb-light", "night_copy", "dawn", demo=False)
        checks.append(("profile rename", renamed["name"] == "dawn" and renamed["entry"] == copied["entry"]))
        deleted = parsed("profile", "delete", "kb-light", "night")
        checks.append(("profile delete", deleted["selected"] == "dawn" and deleted["result"] == 1))
        changed = parsed("set", "kb", "key", "F5", "media_play")
        checks.append(("set", changed["result"] == 1 and changed["saved"] is True))
        parsed("action", "ms", "dpi")
        parsed("profile", "export", "kb-light", "dawn", os.path.join(root, "dawn.tavrixprofile"), demo=False)
        parsed("profile", "import", "kb-light", os.path.join(root, "dawn.tavrixprofile"), "--name", "dusk", demo=False)
        parsed("profile", "apply", "kb-light", "dusk")
        # A device that is not there still gives an object, with its result.
        absent = parsed("--fault", "mp:silent", "get", "mp", status=1)
        checks.append(("get, no answer", absent["result"] == 0 and "light" not in absent))

        # The exit statuses the tool uses are listed by --help and by the manual page alike.
        help_text = ctl("--help", demo=False).decode()
        listed = help_text[help_text.index("exit status:"):]
        with open(options.manual, encoding="utf-8") as page:
            manual = page.read()
        manual = manual[manual.index(".SH EXIT STATUS"):manual.index(".SH FILES")]
        checks.append(("exit statuses documented", all(f"  {n}  " in listed and f".B {n}\n" in manual for n in range(8))))

        # Every key any command printed is documented in the manual page's JSON section.
        with open(options.manual, encoding="utf-8") as page:
            documented = page.read()
        documented = documented[documented.index(".SH JSON"):documented.index(".SH EXIT STATUS")]

        def keys(value):
            if isinstance(value, dict):
                for key, inner in value.items():
                    yield key
                    yield from keys(inner)
            elif isinstance(value, list):
                for inner in value:
                    yield from keys(inner)

        missing = sorted({f"{command}: {key}" for command, value in objects for key in keys(value)
                          if f"\\fB{key}\\fR" not in documented})
        checks.append(("JSON keys documented" + (" (not: " + ", ".join(missing) + ")" if missing else ""),
                       not missing))

        failed = [name for name, ok in checks if not ok]
        if failed:
            sys.exit("fields not as expected: " + ", ".join(failed))
    print("every --json output parses")


if __name__ == "__main__":
    main()
