"""Reads a binary property list with Python's own reader and compares it with what the writer's tests wrote.

usage: binary_plist_check.py MODE FILE
MODE "every-kind": the dictionary of every kind of value the writer test builds.
MODE "range-N": an array of the strings "item 0" ... "item N-1" followed by the integers 0 ... N-1.
MODE "blocks-N": the writer test's list larger than the writer's blocks, with N strings and integers.
Exits 0 when the file reads as expected.
"""
import datetime
import plistlib
import sys


def fail(message):
    print("binary property list check failed:", message)
    sys.exit(1)


def same(a, b):
    # Equal values of equal types: True == 1 and 1 == 1.0 in Python, but not in a property list.
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return a.keys() == b.keys() and all(same(a[k], b[k]) for k in a)
    if isinstance(a, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def every_kind():
    return {
        "uid": plistlib.UID(7),
        "uid above 65535": plistlib.UID(70000),
        "uid of a sparse archive": plistlib.UID(5000000),
        "zero": 0,
        "small": 200,
        "two to the 32": 2**32,
        "negative": -5,
        "int64 min": -(2**63),
        "int64 max": 2**63 - 1,
        "uint64 max": 2**64 - 1,
        "real": 0.1,
        "tiny negative real": -2.5e-300,
        "ascii": "plain text",
        "non-ascii": "émigré ✓ 𝄞",
        "empty string": "",
        "long ascii": "x" * 100,
        "clé": "plain text",
        "data": b"\x00\x01\xff",
        "empty data": b"",
        "date": datetime.datetime(2013, 5, 7, 14, 3, 22, 500000),
        "true": True,
        "false": False,
        "array": [1, "two", [3.0], {"nested": False}],
        "many": {"k%d" % i: i for i in range(20)},
    }


mode, path = sys.argv[1:3]
with open(path, "rb") as f:
    if f.read(8) != b"bplist00":
        fail("not a binary property list")
    f.seek(0)
    value = plistlib.load(f)

if mode == "every-kind":
    expected = every_kind()
elif mode.startswith("range-"):
    n = int(mode[len("range-"):])
    expected = ["item %d" % i for i in range(n)] + list(range(n))
elif mode.startswith("blocks-"):
    n = int(mode[len("blocks-"):])
    expected = ["x" * (3 << 20), b"\xa5" * (5 << 20)]
    for i in range(n):
        expected += ["item %d" % i, -i - 1]
    dictionary = {"key %d" % i: i for i in range(40)}
    dictionary["key 39"] = "replaced"
    expected.append(dictionary)
    expected += [plistlib.UID(i) for i in range(300000)]
else:
    fail("unknown mode %r" % mode)

if not same(value, expected):
    if isinstance(value, dict) and isinstance(expected, dict):
        for key in sorted(set(value) | set(expected)):
            if key not in value or key not in expected or not same(value[key], expected[key]):
                print("%r: read %r, expected %r" % (key, value.get(key), expected.get(key)))
    fail("the values differ")
