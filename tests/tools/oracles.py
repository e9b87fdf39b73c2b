"""Shared by the picture checks: finding the independent tools.

A missing tool skips a check (exit 77, which CTest reports as skipped), but
under CI=true it fails it, so a CI machine without its oracles never passes.
"""
import os
import shutil
import sys

SKIP = 77


def missing(what):
    if os.environ.get("CI") == "true":
        sys.exit(f"FAIL: {what} is missing, and CI needs every oracle")
    print(f"SKIP: {what} is missing")
    sys.exit(SKIP)


def tool(name):
    path = shutil.which(name)
    if not path:
        missing(name)
    return path


def pillow():
    try:
        from PIL import Image  # noqa: F401
    except ImportError:
        missing("Pillow (python3-pil)")
    from PIL import Image
    return Image
