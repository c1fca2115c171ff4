#!/usr/bin/env python3
"""Lays out the game's web page in one folder that any static web server can
serve as it is: our page, the module and its loader, the icon and the font,
and the licences; every file a browser fetches also compressed beside it
(.br, .gz), for servers that send a precompressed file when the browser
accepts it. Then the zip of the same files, uncompressed, with index.html at
its top, as game portals take it. Both are the same for the same inputs: no
time of day, no file order or mode of the build machine."""

import argparse
import gzip
import io
import os
import shutil
import subprocess
import tarfile
import zipfile

# What a browser fetches, and so what is worth compressing.
COMPRESSED = (".html", ".js", ".css", ".wasm", ".ttf", ".txt")


def licences(args):
    """The licences of everything the page carries, by file name."""
    with tarfile.open(args.qt_debian_tarball) as tar:
        qt_copyright = tar.extractfile("debian/copyright").read().decode()
    read = lambda path: open(path, encoding="utf-8").read()
    readme = (
        "Kriechderby as a web page: the licences of what it is made of\n\n"
        "LICENSE.txt               the game's own licence\n"
        "qt6-base-copyright.txt    Qt (Debian's qt6-base), linked into kriechderby.wasm,\n"
        "                          under the LGPL 3 (LGPL-3.txt, GPL-3.txt)\n"
        "fonts-liberation-copyright.txt  Liberation Sans, LiberationSans-Regular.ttf\n\n"
        "Qt is linked statically: its source, the Debian source package the module was\n"
        "built from, is offered beside this page's zip (qt-source/), with the options it\n"
        "was built with. Relinking the game against a changed Qt needs the game's own\n"
        "source, which is offered under its licence.\n")
    return {
        "README.txt": readme,
        "LICENSE.txt": read(args.game_licence),
        "qt6-base-copyright.txt": qt_copyright,
        "LGPL-3.txt": read(os.path.join(args.common_licenses, "LGPL-3")),
        "GPL-3.txt": read(os.path.join(args.common_licenses, "GPL-3")),
        "fonts-liberation-copyright.txt": read(args.font_copyright),
    }


def main():
    parser = argparse.ArgumentParser()
    for option in ("out", "zip", "pages", "module", "loader", "icon", "font", "game-licence",
                   "qt-debian-tarball", "font-copyright", "common-licenses", "brotli"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()

    module_bytes = os.path.getsize(args.module)
    with open(os.path.join(args.pages, "index.html.in"), encoding="utf-8") as f:
        page = f.read().replace("@MODULE_BYTES@", str(module_bytes))

    files = {
        "index.html": page.encode(),
        "page.js": open(os.path.join(args.pages, "page.js"), "rb").read(),
        "page.css": open(os.path.join(args.pages, "page.css"), "rb").read(),
        "kriechderby.js": open(args.loader, "rb").read(),
        "kriechderby.wasm": open(args.module, "rb").read(),
        "kriechderby.png": open(args.icon, "rb").read(),
        os.path.basename(args.font): open(args.font, "rb").read(),
    }
    for name, text in licences(args).items():
        files["licences/" + name] = text.encode()

    shutil.rmtree(args.out, ignore_errors=True)
    for name, data in files.items():
        path = os.path.join(args.out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        if name.endswith(COMPRESSED):
            with open(path + ".gz", "wb") as f:
                # No name and no time in the header.
                with gzip.GzipFile(fileobj=f, mode="wb", compresslevel=9, mtime=0, filename="") as packed:
                    packed.write(data)
            subprocess.run([args.brotli, "--best", "--force", "--no-copy-stat", "-o", path + ".br", path],
                           check=True)
            os.chmod(path + ".br", 0o644)

    # The zip holds what a portal serves itself, without the compressed
    # copies; its entries carry the first time a zip can hold.
    with zipfile.ZipFile(args.zip + ".new", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as archive:
        for name in sorted(files):
            entry = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            entry.external_attr = 0o644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, files[name])
    os.replace(args.zip + ".new", args.zip)


if __name__ == "__main__":
    main()
