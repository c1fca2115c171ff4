#!/usr/bin/env python3
"""The two release files used as a Windows player uses them, under Wine on an
X server of the test's own with a window manager, each in a fresh Wine prefix:

  zip        unpacked to C:\\Spiele\\Schnecken Rennen ü\\, the game started from
             there shows its window and ends when asked;
  installer  started as a player starts it, it speaks German, and cancelled
             it leaves nothing; a silent install (/S) leaves the game's files, the Start-menu
             shortcut and the uninstall entry with its name, version,
             publisher, icon and size; the game started from the shortcut
             shows its window; a second install over the first keeps one
             game in one place; a silent uninstall leaves no file, folder,
             shortcut or registry key of the game.

The installed folder and the installer are held to the hardening check as
the game's folder is. Each step names what it waited for when it fails.
Everything the test starts it ends by its id: the game, the installer,
Wine's server of each prefix, the window manager and the X server.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import zipfile

from harness import wine
from harness.openbox import start_openbox
from harness.session import Failure, check, start_test, wait_for
from harness.x11 import XSession
from harness.xvfb import start_xvfb

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kriechderby"
ZIP_FOLDER = "Spiele/Schnecken Rennen ü"
STARTUP_SECONDS = 60


class Display:
    """An X server of its own and Openbox on it."""

    def __init__(self, args, work):
        self.args = args
        self.session = XSession(str(work / "display"), args.xdotool, 30, vital=("Xvfb", "Openbox"))
        self.session.prepare()
        try:
            start_xvfb(self.session, args.xvfb, "1280x1024x24", STARTUP_SECONDS)
            start_openbox(self.session, args.openbox, args.openbox_config, STARTUP_SECONDS)
        except BaseException:
            self.end()
            raise
        self.name = self.session.env["DISPLAY"]

    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def xdotool(self, *arguments):
        return self.session.run([self.args.xdotool, *arguments], "xdotool " + " ".join(arguments), text=True)

    def visible_window(self, title):
        found = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$")
        return found.stdout.split()[0] if found.returncode == 0 and found.stdout.split() else None

    def end(self):
        self.session.end_all()


class Prefix:
    """A fresh Wine prefix on the display; its own wineserver ends with it."""

    def __init__(self, display, path):
        self.display = display
        self.path = path
        self.env = wine.environment(display.env(), path, overrides=[wine.NO_MENU_ENTRIES])
        self.env["XDG_RUNTIME_DIR"] = str(path.parent / (path.name + "-run"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        try:
            self.run(["wineboot", "--init"], timeout=180)
            self.settle()
        except BaseException:
            self.end()
            raise
        users = [u for u in (path / "drive_c/users").iterdir() if u.name != "Public"]
        if len(users) != 1:
            raise Failure(f"the prefix has {len(users)} user folders")
        self.user = users[0]
        self.programs = self.user / "AppData/Local/Programs"
        self.start_menu = self.user / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs"

    def run(self, command, timeout=120):
        process = subprocess.Popen(command, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   text=True)
        try:
            output, _ = process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise Failure(f"{' '.join(command)} did not end within {timeout} s")
        return process.returncode, output

    def start(self, command):
        return subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def settle(self, timeout=120):
        """Every program of the prefix has ended and the registry is on disk."""
        self.run(["wineserver", "--wait"], timeout=timeout)

    def registry_values(self, key):
        status, output = self.run(["wine", "reg", "query", key])
        if status != 0:
            return None
        values = {}
        for line in output.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) > 2 else ""
        return values

    def traces(self):
        """Every path of drive C and every registry line that names the game."""
        found = [str(p.relative_to(self.path)) for p in (self.path / "drive_c").rglob("*")
                 if "kriechderby" in p.name.lower()]
        for hive in self.path.glob("*.reg"):
            found += [f"{hive.name}: {line.strip()}" for line in hive.read_text(errors="replace").splitlines()
                      if "kriechderby" in line.lower()]
        return found

    def paths(self):
        return [str(p.relative_to(self.path)) for p in (self.path / "drive_c").rglob("*")]

    def end(self):
        subprocess.run(["wineserver", "--kill"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "--wait"], env=self.env, stderr=subprocess.DEVNULL)


def shortcut_icon(path):
    """The icon a shell link names (its file and index), from the link's own
    format: the header, the optional item list and link information, then
    counted UTF-16 strings of which the icon's place comes last."""
    data = pathlib.Path(path).read_bytes()
    flags = int.from_bytes(data[0x14:0x18], "little")
    index = int.from_bytes(data[0x38:0x3C], "little", signed=True)
    if not flags & 0x40:
        return None
    at = 0x4C
    if flags & 0x01:
        at += 2 + int.from_bytes(data[at:at + 2], "little")
    if flags & 0x02:
        at += int.from_bytes(data[at:at + 4], "little")
    wide = 2 if flags & 0x80 else 1
    strings = []
    for bit in (0x04, 0x08, 0x10, 0x20, 0x40):
        if flags & bit:
            count = int.from_bytes(data[at:at + 2], "little")
            raw = data[at + 2:at + 2 + count * wide]
            # Some writers count the terminating zero too.
            strings.append(raw.decode("utf-16-le" if wide == 2 else "latin-1").rstrip("\0"))
            at += 2 + count * wide
    return strings[-1], index


def windows_path(prefix, path):
    return "C:\\" + str(path.relative_to(prefix.path / "drive_c")).replace("/", "\\")


def play_and_quit(prefix, command, what, launcher=False):
    """Starts the game, waits for its window, ends it with Ctrl+Q as a player
    may, and expects it to end with status 0. Through a launcher (start.exe
    with a shortcut) the status is the launcher's, which ends once it has
    handed the game over: then the game must end with every other program of
    its prefix."""
    game = prefix.start(command)
    try:
        def shown():
            if not launcher and game.poll() is not None:
                return "ended"
            return prefix.display.visible_window("Kriechderby")
        window = wait_for(f"the window 'Kriechderby' of {what}", shown, 90)
        check(window != "ended", f"{what} shows its window 'Kriechderby'")
        prefix.display.xdotool("windowactivate", "--sync", window)
        prefix.display.xdotool("key", "--clearmodifiers", "ctrl+q")
        wait_for(f"the window of {what} to go after Ctrl+Q",
                 lambda: not prefix.display.visible_window("Kriechderby"), 30)
        status = wait_for(f"{what} to end after Ctrl+Q", lambda: game.poll() is not None and [game.returncode], 30)
        if launcher:
            # Fails unless everything of the prefix ends in time.
            prefix.settle(30)
            print(f"PASS: {what} ended after Ctrl+Q, and with it every program of its prefix", flush=True)
        else:
            check(status == [0], f"{what} ended with status 0 (got {status[0]})")
    finally:
        if game.poll() is None:
            game.kill()
            game.wait()


def hardened(args, files, what):
    result = subprocess.run([args.cmake, f"-DOBJDUMP={args.objdump}", f"-DFILES={';'.join(map(str, files))}",
                             "-P", args.hardening_check], capture_output=True, text=True)
    sys.stdout.write(result.stdout)
    check(result.returncode == 0, f"{what} pass the hardening check{'' if result.returncode == 0 else ':' + result.stderr}")


def test_zip(args, display, work):
    print("--- the zip, unpacked to C:\\Spiele\\Schnecken Rennen ü\\", flush=True)
    prefix = Prefix(display, work / "prefix-zip")
    try:
        target = prefix.path / "drive_c" / ZIP_FOLDER
        with zipfile.ZipFile(args.zip) as archive:
            names = sorted(n for n in archive.namelist() if not n.endswith("/"))
            archive.extractall(target)
        check("kriechderby.exe" in names, f"the zip holds kriechderby.exe at its top, among {len(names)} files")
        size = pathlib.Path(args.zip).stat().st_size
        check(size <= 15 * 1024 * 1024, f"the zip is at most 15 MB ({size} bytes)")
        # Started from another folder, so that only the exe's own folder can
        # give it its DLLs.
        play_and_quit(prefix, ["wine", windows_path(prefix, target / "kriechderby.exe")],
                      "the game unpacked from the zip")
        prefix.settle(30)
    finally:
        prefix.end()
    return names


def test_installer(args, display, work, zip_names):
    print("--- the installer, silent", flush=True)
    prefix = Prefix(display, work / "prefix-setup")
    try:
        before = set(prefix.traces())
        check(not before, "a fresh prefix holds nothing of the game")
        paths_before = set(prefix.paths())
        shutil.copy(args.setup, prefix.path / "drive_c/setup.exe")
        folder = prefix.programs / "Kriechderby"
        shortcut = prefix.start_menu / "Kriechderby.lnk"

        # Started as a player starts it, it speaks German; cancelled by
        # Escape and the question's default answer, it installs nothing.
        setup = prefix.start(["wine", "C:\\setup.exe"])
        try:
            window = wait_for("the installer's German window 'Installation von Kriechderby'",
                              lambda: prefix.display.visible_window("Installation von Kriechderby"), 90)
            check(bool(window), "the installer's window is titled in German: 'Installation von Kriechderby'")
            prefix.display.xdotool("windowactivate", "--sync", window)
            prefix.display.xdotool("key", "Escape")
            wait_for("the question whether to cancel the installation",
                     lambda: len(prefix.display.xdotool("search", "--onlyvisible", "--name",
                                                        "Kriechderby").stdout.split()) > 1, 30)
            prefix.display.xdotool("key", "Return")
            wait_for("the cancelled installer to end", lambda: setup.poll() is not None, 30)
        finally:
            if setup.poll() is None:
                setup.kill()
                setup.wait()
        prefix.settle()
        check(not folder.exists() and not shortcut.exists() and prefix.registry_values(UNINSTALL_KEY) is None,
              "the cancelled installer left no folder, shortcut or uninstall entry")

        for round_ in ("first install", "second install over the first"):
            status, _ = prefix.run(["wine", "C:\\setup.exe", "/S"], timeout=180)
            prefix.settle()
            check(status == 0, f"the {round_} ended with status 0 (got {status})")
            installed = sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file())
            check(installed == sorted(zip_names + ["uninstall.exe"]),
                  f"after the {round_}, {windows_path(prefix, folder)} holds the zip's files and the uninstaller")
            check(shortcut.is_file(), f"after the {round_}, the Start-menu shortcut Kriechderby.lnk is there")
            icon = shortcut_icon(shortcut)
            exe = windows_path(prefix, folder / "kriechderby.exe")
            check(icon == (exe, 0), f"the shortcut's icon is the program's own snail icon ({icon})")
            shortcuts = [p.name for p in prefix.start_menu.rglob("*.lnk") if "kriechderby" in p.name.lower()]
            check(shortcuts == ["Kriechderby.lnk"], f"after the {round_}, it is the only one ({shortcuts})")
            values = prefix.registry_values(UNINSTALL_KEY) or {}
            expected = {"DisplayName": "Kriechderby", "DisplayVersion": args.version,
                        "DisplayIcon": f"{exe},0", "InstallLocation": windows_path(prefix, folder),
                        "UninstallString": f'"{windows_path(prefix, folder / "uninstall.exe")}"'}
            wrong = {k: values.get(k) for k, v in expected.items() if values.get(k) != v}
            check(not wrong, f"after the {round_}, the uninstall entry names the game, its version, icon and "
                             f"uninstaller{'' if not wrong else f': wrong {wrong}'}")
            check(values.get("Publisher", "").strip() != "", f"the uninstall entry names the publisher "
                                                            f"({values.get('Publisher')})")
            size_kib = sum(p.stat().st_size for p in folder.rglob("*") if p.is_file()) // 1024
            estimated = int(values.get("EstimatedSize", "0"), 0)
            check(0.9 * size_kib <= estimated <= 1.1 * size_kib,
                  f"the uninstall entry's size, {estimated} KiB, is the installed folder's {size_kib} KiB")

        hardened(args, [folder, args.setup], "the installed folder's PE files and the installer")
        play_and_quit(prefix, ["wine", "start", windows_path(prefix, shortcut)],
                      "the game started from its Start-menu shortcut", launcher=True)

        print("--- the uninstaller, silent", flush=True)
        status, _ = prefix.run(["wine", windows_path(prefix, folder / "uninstall.exe"), "/S"], timeout=180)
        # It runs on from a copy of itself, so that it can remove itself.
        prefix.settle()
        check(status == 0, f"the uninstaller ended with status 0 (got {status})")
        check(not folder.exists(), f"{windows_path(prefix, folder)} is gone")
        check(not shortcut.exists(), "the Start-menu shortcut is gone")
        check(prefix.registry_values(UNINSTALL_KEY) is None, "the uninstall entry is gone")
        left = sorted(set(prefix.traces()) - before)
        check(not left, f"nothing in drive C or the registry names the game{'' if not left else ': ' + str(left)}")
        # The uninstaller ran from a copy of itself in the temporary folder,
        # which Windows removes when it next starts, as the copy asked.
        prefix.run(["wineboot", "--restart"], timeout=120)
        prefix.settle()
        new = sorted(set(prefix.paths()) - paths_before - {"drive_c/setup.exe"})
        check(not new, f"after Windows starts again, drive C holds no file or folder that was not there before "
                       f"the install, but for the installer itself{'' if not new else ': ' + str(new)}")
    finally:
        prefix.end()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    for option in ("zip", "setup", "version", "work", "xvfb", "openbox", "xdotool", "cmake", "objdump",
                   "hardening-check"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--openbox-config", default="/etc/xdg/openbox/rc.xml", help="the rc.xml Openbox ships with")
    parser.add_argument("--timeout", type=int, help="the test's own time in seconds, its CTest timeout")
    args = parser.parse_args()
    for path in (args.zip, args.setup):
        if not os.path.isfile(path):
            print(f"FAIL: {path} is missing: cmake --build <tree> --target windows_release makes it")
            return 1

    work = pathlib.Path(args.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    display = None
    # CTest's TERM at the timeout fails the step under way; what the test
    # started is still ended.
    start_test(args)
    try:
        display = Display(args, work)
        zip_names = test_zip(args, display, work)
        test_installer(args, display, work, zip_names)
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        return 1
    finally:
        if display:
            display.end()
        shutil.rmtree(work, ignore_errors=True)
    print("PASS: both release files, as a player uses them", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
