#!/usr/bin/env python3
"""The licence texts that go into the game's Windows folder, and so into the
zip and the installed folder, each taken from the Debian package the shipped
file was built from or comes with:

  LICENSE.txt                              the game's own (MIT)
  licences/README.txt                      which licence covers which shipped file
  licences/LGPL-3.txt, licences/GPL-3.txt  Qt's licence and the GPL it builds on
  licences/qt6-base-copyright.txt          qt6-base's debian/copyright: Qt and the
                                           libraries bundled into its DLLs
  licences/qt-build.txt                    the Debian source package Qt was built
                                           from, its files and the build options
  licences/GCC-runtime-library-exception.txt  libstdc++ and libgcc_s
  licences/winpthreads.txt                 libwinpthread

README.txt names every file of the folder under the licence that covers it,
as the folder's list (cmake/windows/FolderFiles.cmake) gives them: --files
SECTION=FILE,... once for each section below, and --texts with the licence
texts above, which must be the very ones written here.

Every text is found or the script fails: a folder that ships a library
without its licence must not be made.
"""
import argparse
import pathlib
import re
import sys


def fail(message):
    sys.exit(f"licences.py: {message}")


def read(path):
    try:
        return pathlib.Path(path).read_text(encoding="utf-8")
    except OSError as error:
        fail(f"cannot read {path}: {error.strerror}")


def paragraphs(text):
    return [p for p in re.split(r"\n[ \t]*\n", text) if p.strip()]


def gcc_exception(copyright_text):
    """The exception's text as the compiler's copyright file carries it, from
    its title to the end of its last clause."""
    start = copyright_text.find("GCC RUNTIME LIBRARY EXCEPTION\n")
    last = copyright_text.find("2. No Weakening of GCC Copyleft.", start)
    if start < 0 or last < 0:
        fail("the GCC Runtime Library Exception is not in the compiler's copyright file")
    end = copyright_text.find("\n\n", copyright_text.find("\n\n", last) + 2)
    return copyright_text[start:end].rstrip() + "\n"


def dep5_stanzas(copyright_text, files_pattern):
    """The Files stanzas of a machine-readable copyright file whose patterns
    match, followed by the stand-alone texts of the licences they name."""
    chosen, names = [], []
    standalone = {}
    for paragraph in paragraphs(copyright_text):
        fields = paragraph.lstrip("\n")
        if fields.startswith("Files:"):
            files = re.match(r"Files:(.*?)(?=\n\S)", fields, re.S)
            if files and re.search(files_pattern, files.group(1)):
                chosen.append(fields)
                licence = re.search(r"^License: *(\S+)", fields, re.M)
                if licence and licence.group(1) not in names:
                    names.append(licence.group(1))
        elif fields.startswith("License:"):
            standalone[fields.split("\n", 1)[0][len("License:"):].strip()] = fields
    if not chosen:
        fail(f"no stanza for {files_pattern} in the copyright file")
    texts = []
    for name in names:
        # A stanza with its text inline needs no stand-alone one.
        inline = any(re.search(rf"^License: *{re.escape(name)}\n ", s, re.M) for s in chosen)
        if name in standalone:
            texts.append(standalone[name])
        elif not inline and name != "public-domain":
            fail(f"the licence {name} has no text in the copyright file")
    return "\n\n".join(chosen + texts) + "\n"


# What README.txt says under each section of the folder's list, below the
# names of its files.
SECTIONS = {
    "game": [
        "  The game. MIT licence: LICENSE.txt, beside it.",
    ],
    "qt": [
        "  Qt 6, under the GNU Lesser General Public License version 3: LGPL-3.txt,",
        "  with the GNU General Public License version 3 it adds to: GPL-3.txt.",
        "  The copyright of Qt and of the libraries built into these DLLs:",
        "  qt6-base-copyright.txt. Where the source is, and how it was built:",
        "  qt-build.txt. You may replace these DLLs with your own build of Qt.",
    ],
    "gcc": [
        "  GCC's runtime libraries, under the GPL version 3 (GPL-3.txt) with the GCC",
        "  Runtime Library Exception, version 3.1: GCC-runtime-library-exception.txt.",
    ],
    "winpthreads": [
        "  MinGW-w64's winpthreads: winpthreads.txt.",
    ],
}


def section_files(pairs):
    """The files of each section, from --files SECTION=FILE,... in the list's
    order; every section once, and each with a file."""
    sections = {}
    for pair in pairs:
        name, _, files = pair.partition("=")
        if name not in SECTIONS:
            fail(f"the folder's list has a section {name!r} that README.txt cannot explain: "
                 f"known are {', '.join(SECTIONS)}")
        if name in sections:
            fail(f"the section {name} is given twice")
        sections[name] = [f for f in files.split(",") if f]
        if not sections[name]:
            fail(f"the section {name} names no file")
    missing = [name for name in SECTIONS if name not in sections]
    if missing:
        fail(f"no files given for {', '.join(missing)}")
    return sections


def names_lines(files, width=76):
    """The files' names joined by commas, in lines of at most width."""
    lines, line = [], ""
    for i, name in enumerate(files):
        word = name + ("," if i < len(files) - 1 else "")
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = f"{line} {word}" if line else word
    return lines + [line]


def dsc_fields(dsc_text):
    source = re.search(r"^Source: *(\S+)", dsc_text, re.M)
    version = re.search(r"^Version: *(\S+)", dsc_text, re.M)
    sums = re.search(r"^Checksums-Sha256:\n((?: .*\n?)+)", dsc_text, re.M)
    if not (source and version and sums):
        fail("the .dsc names no source, version or files")
    files = [line.split() for line in sums.group(1).splitlines() if line.strip()]
    return source.group(1), version.group(1), [(name, digest) for digest, _, name in files]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, help="the folder to write into")
    parser.add_argument("--game-licence", required=True)
    parser.add_argument("--common-licenses", required=True, help="Debian's /usr/share/common-licenses")
    parser.add_argument("--qt-dsc", required=True, help="the .dsc of the qt6-base source package")
    parser.add_argument("--qt-copyright", required=True, help="debian/copyright of that source package")
    parser.add_argument("--qt-options", required=True, help="cmake/windows/qt-options.cmake")
    parser.add_argument("--qt-built-by", required=True, help="the note the Qt build left beside it")
    parser.add_argument("--gcc-copyright", required=True)
    parser.add_argument("--mingw-copyright", required=True)
    parser.add_argument("--version", required=True, help="the game's version")
    parser.add_argument("--files", action="append", default=[], metavar="SECTION=FILE,...",
                        help="the files of one section of the folder's list")
    parser.add_argument("--texts", required=True, help="the licence texts the folder's list names, comma-separated")
    args = parser.parse_args()
    sections = section_files(args.files)

    source, version, files = dsc_fields(read(args.qt_dsc))
    built_by = read(args.qt_built_by)
    if f"source: Debian's {source} {version}\n" not in built_by:
        fail(f"the Qt beside the build was not built from {source} {version}: {args.qt_built_by} says\n{built_by}")
    compiler = re.search(r"^compiler: (.*)$", built_by, re.M)

    out = pathlib.Path(args.out)
    (out / "licences").mkdir(parents=True, exist_ok=True)
    texts = {
        "LICENSE.txt": read(args.game_licence),
        "licences/LGPL-3.txt": read(pathlib.Path(args.common_licenses) / "LGPL-3"),
        "licences/GPL-3.txt": read(pathlib.Path(args.common_licenses) / "GPL-3"),
        "licences/qt6-base-copyright.txt": read(args.qt_copyright),
        "licences/GCC-runtime-library-exception.txt": gcc_exception(read(args.gcc_copyright)),
        "licences/winpthreads.txt": dep5_stanzas(read(args.mingw_copyright), r"mingw-w64-libraries/winpthreads/"),
    }
    texts["licences/qt-build.txt"] = "\n".join([
        f"Qt's DLLs and plugins in this folder were built from Debian's source package",
        f"{source}, version {version}, unchanged, for Windows x86_64 with",
        f"{compiler.group(1) if compiler else 'Debian'}.",
        "",
        "The source package's files, as Debian's archive holds them:",
        *[f"  {name}\n    sha256 {digest}" for name, digest in files],
        "",
        f"They are published beside kriechderby-{args.version}-windows-x64.zip and the",
        "installer, together with the options below, so that you can rebuild Qt's DLLs",
        f"or put your own build of Qt in their place. Debian keeps them too:",
        f"  apt-get source {source}={version}",
        "",
        "Qt was configured with CMake's initial cache below (cmake -C qt-options.cmake):",
        "",
        read(args.qt_options).rstrip(),
        "",
    ])
    readme = [f"Kriechderby {args.version} for Windows, and what it ships with", ""]
    for name, files in sections.items():
        readme += names_lines(files) + SECTIONS[name] + [""]
    texts["licences/README.txt"] = "\n".join(readme)
    listed = set(args.texts.split(","))
    if listed != set(texts):
        fail(f"the folder's list names the licence texts {sorted(listed)}, "
             f"but these are written: {sorted(texts)}")
    for name, text in texts.items():
        (out / name).write_text(text, encoding="utf-8", newline="\n")


if __name__ == "__main__":
    main()
