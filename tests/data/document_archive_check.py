"""Reads a document's data archive with Python's own property-list reader, independently of our unarchiver.

usage: document_archive_check.py DATA_ARCHIVE
Checks the keyed-archive structure ($archiver, $version, $top, $objects starting with "$null", references in
range), then prints the root dictionary's keys in their stored order, and on a second line the number of morph
targets and their class name.
"""
import plistlib
import sys


def fail(message):
    print("document archive check failed:", message)
    sys.exit(1)


with open(sys.argv[1], "rb") as f:
    archive = plistlib.load(f)
if archive.get("$archiver") != "NSKeyedArchiver" or archive.get("$version") != 100000:
    fail("not a keyed archive")
objects = archive["$objects"]
if objects[0] != "$null":
    fail("$objects does not start with $null")


def resolve(uid):
    if not isinstance(uid, plistlib.UID) or not 0 <= uid.data < len(objects):
        fail("a reference out of range: %r" % (uid,))
    return objects[uid.data]


def class_name(record):
    return resolve(record["$class"])["$classname"]


root = resolve(archive["$top"]["root"])
if class_name(root) not in ("NSDictionary", "NSMutableDictionary"):
    fail("the root is a %s" % class_name(root))
keys = [resolve(k) for k in root["NS.keys"]]
values = dict(zip(keys, (resolve(v) for v in root["NS.objects"])))
targets = [resolve(t) for t in values["MorphTargets"]["NS.objects"]]
print(" ".join(keys))
print(len(targets), " ".join(sorted({class_name(t) for t in targets})))
