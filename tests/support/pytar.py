#!/usr/bin/env python3
"""Python's tarfile for the tests: makes archives and lists them.

  pytar.py create gnu|pax|ustar ARCHIVE SOURCE_DIR NAME...   (names packed in order)
  pytar.py list ARCHIVE                                       (name TAB size per member)
  pytar.py header gnu|pax|ustar OUT NAME SIZE MTIME           (one header's blocks)
"""
import os
import sys
import tarfile

FORMATS = {"gnu": tarfile.GNU_FORMAT, "pax": tarfile.PAX_FORMAT, "ustar": tarfile.USTAR_FORMAT}


def main(argv):
    command = argv[1]
    if command == "create":
        fmt, archive, source = FORMATS[argv[2]], os.path.abspath(argv[3]), argv[4]
        os.chdir(source)
        with tarfile.open(archive, "w", format=fmt) as tar:
            for name in argv[5:]:
                tar.add(name)
    elif command == "list":
        out = sys.stdout.buffer
        with tarfile.open(argv[2]) as tar:
            for member in tar:
                name = member.name.encode("utf-8", "surrogateescape")
                out.write(name + b"\t" + str(member.size).encode() + b"\n")
    elif command == "header":
        info = tarfile.TarInfo(argv[4])
        info.size = int(argv[5])
        info.mtime = int(argv[6])
        with open(argv[3], "wb") as f:
            f.write(info.tobuf(FORMATS[argv[2]]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
