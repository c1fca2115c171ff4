#!/usr/bin/env python3
"""The two files a Windows player downloads, made from the game's folder:

  release.py --folder build/windows/kriechderby --version 1.0.0 \
             --zip OUT.zip --setup OUT-setup.exe --nsi packaging/windows/kriechderby.nsi \
             --makensis makensis --define NAME=VALUE...

Both are the same bytes on every build of one commit. Every file and folder
of the game gets the time SOURCE_DATE_EPOCH names before either is packed,
since the installer keeps each file's time and hands it to the player's
disk. The zip's entries go in the order of their names, with that time and
no owner, mode or extra field of this machine. The installer's file lists are
written out in the same order, so that uninstalling removes exactly what
installing put there, and makensis packs them in that order.
"""
import argparse
import os
import pathlib
import subprocess
import sys
import time
import zipfile


def fail(message):
    sys.exit(f"release.py: {message}")


def entries(folder):
    """Every file and folder below the folder, by their names with '/'."""
    found = []
    for path in folder.rglob("*"):
        found.append((path.relative_to(folder).as_posix(), path))
    return sorted(found)


def set_times(folder, epoch):
    for _, path in entries(folder):
        os.utime(path, (epoch, epoch), follow_symlinks=False)
    os.utime(folder, (epoch, epoch))


def write_zip(folder, out, epoch):
    # DOS times carry no zone; the time as UTC says the same everywhere.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    partial = out.with_name(out.name + ".partial")
    with zipfile.ZipFile(partial, "w") as archive:
        for name, path in entries(folder):
            if path.is_dir():
                info = zipfile.ZipInfo(name + "/", stamp)
                info.external_attr = 0x10  # the MS-DOS folder attribute
                data, kind = b"", zipfile.ZIP_STORED
            else:
                info = zipfile.ZipInfo(name, stamp)
                info.external_attr = 0x20  # the MS-DOS archive attribute, as Windows sets it
                data, kind = path.read_bytes(), zipfile.ZIP_DEFLATED
            # Written as on Windows: no Unix mode, owner or time in extra fields.
            info.create_system = 0
            info.compress_type = kind
            archive.writestr(info, data, compress_type=kind, compresslevel=9)
    partial.replace(out)


def nsis_path(folder, name):
    # makensis on Linux reads its own paths with '/', and the installer's
    # paths on Windows with '\'.
    return str(folder / name), name.replace("/", "\\")


def write_file_lists(folder, out):
    """!macro blocks that install and remove the folder's files, and its size
    in KiB for the installed-apps list."""
    install, remove, folders = [], [], []
    size = 0
    current = None
    for name, path in entries(folder):
        if path.is_dir():
            folders.append(name.replace("/", "\\"))
            continue
        size += path.stat().st_size
        parent = os.path.dirname(name).replace("/", "\\")
        if parent != current:
            install.append(f'    SetOutPath "$INSTDIR{chr(92) + parent if parent else ""}"')
            current = parent
        source, target = nsis_path(folder, name)
        install.append(f'    File "{source}"')
        remove.append(f'    Delete "$INSTDIR\\{target}"')
    # The deepest folders first: a folder goes only once it is empty.
    for name in sorted(folders, key=lambda f: (-f.count("\\"), f)):
        remove.append(f'    RMDir "$INSTDIR\\{name}"')
    install.append('    SetOutPath "$INSTDIR"')
    lines = [
        "; Written by packaging/windows/release.py from the game's folder.",
        f"!define GAME_SIZE_KB {(size + 1023) // 1024}",
        "!macro InstallGameFiles", *install, "!macroend",
        "!macro RemoveGameFiles", *remove, "!macroend",
        "",
    ]
    out.write_text("\n".join(lines), encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--folder", required=True, type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--zip", required=True, type=pathlib.Path)
    parser.add_argument("--setup", required=True, type=pathlib.Path)
    parser.add_argument("--nsi", required=True, type=pathlib.Path)
    parser.add_argument("--makensis", required=True)
    parser.add_argument("--define", action="append", default=[], help="NAME=VALUE handed to makensis")
    args = parser.parse_args()

    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        fail("SOURCE_DATE_EPOCH must be set to the last commit's time (make windows sets it)")
    epoch = int(epoch)
    folder = args.folder.resolve()
    if not (folder / "kriechderby.exe").is_file():
        fail(f"{folder} holds no kriechderby.exe")

    set_times(folder, epoch)
    write_zip(folder, args.zip, epoch)

    lists = args.setup.with_name(args.setup.name + ".files.nsh")
    write_file_lists(folder, lists)
    partial = args.setup.with_name(args.setup.name + ".partial")
    command = [args.makensis, "-V2", "-NOCD", f"-DVERSION={args.version}", f"-DGAME_FILES={lists}",
               f"-DOUTFILE={partial}"]
    command += [f"-D{define}" for define in args.define]
    command.append(str(args.nsi))
    result = subprocess.run(command)
    if result.returncode != 0:
        fail(f"makensis failed with status {result.returncode}")
    partial.replace(args.setup)


if __name__ == "__main__":
    main()
