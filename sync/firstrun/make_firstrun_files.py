#!/usr/bin/env python3
"""Builds the guide EPUB from its source folder and the first-run product list that names it.

Writes <output>/<EAN>.epub (the "mimetype" entry first and stored, as EPUB requires; fixed
timestamps, so the same sources give the same bytes) and <output>/firstrun.xml from the
template, with the EAN and the book's size filled in.
"""

import argparse
import os
import zipfile

FIXED_TIME = (2026, 1, 1, 0, 0, 0)


def add(archive, name, data, compress):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED
    info.external_attr = 0o644 << 16
    archive.writestr(info, data)


def build_epub(source, ean, path):
    with zipfile.ZipFile(path + ".part", "w") as archive:
        with open(os.path.join(source, "mimetype"), "rb") as f:
            add(archive, "mimetype", f.read(), False)
        for folder, dirs, files in sorted(os.walk(source)):
            dirs.sort()
            for name in sorted(files):
                full = os.path.join(folder, name)
                relative = os.path.relpath(full, source).replace(os.sep, "/")
                if relative == "mimetype":
                    continue
                with open(full, "rb") as f:
                    data = f.read().replace(b"@EAN@", ean.encode("ascii"))
                add(archive, relative, data, True)
    os.replace(path + ".part", path)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--source", required=True, help="the guide's source folder")
    parser.add_argument("--template", required=True, help="firstrun.xml.in")
    parser.add_argument("--ean", required=True)
    parser.add_argument("--output", required=True, help="folder for the two files")
    args = parser.parse_args()
    if len(args.ean) != 13 or not args.ean.isdigit():
        parser.error("the EAN must be 13 digits")
    os.makedirs(args.output, exist_ok=True)
    epub = os.path.join(args.output, args.ean + ".epub")
    build_epub(args.source, args.ean, epub)
    with open(args.template, encoding="utf-8") as f:
        text = f.read()
    text = text.replace("@EAN@", args.ean).replace("@FILE_SIZE@", str(os.path.getsize(epub)))
    with open(os.path.join(args.output, "firstrun.xml"), "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
