"""Checks a keyed archive with Python's own property-list reader, independently of our unarchiver.

usage: keyed_archive_check.py ARCHIVE EXPECTED_ROOT_CLASS SHARED_NAME
Exits 0 when the archive has the platform's keyed structure, every reference is in range, the root's class
record names EXPECTED_ROOT_CLASS, and the object named SHARED_NAME is stored exactly once.
"""
import plistlib
import sys


def fail(message):
    print("keyed archive check failed:", message)
    sys.exit(1)


def uids_in(value):
    if isinstance(value, plistlib.UID):
        yield value.data
    elif isinstance(value, dict):
        for item in value.values():
            yield from uids_in(item)
    elif isinstance(value, list):
        for item in value:
            yield from uids_in(item)


path, root_class, shared_name = sys.argv[1:4]
with open(path, "rb") as f:
    if f.read(8) != b"bplist00":
        fail("not a binary property list")
    f.seek(0)
    archive = plistlib.load(f)

if archive.get("$archiver") != "NSKeyedArchiver":
    fail("$archiver is %r" % archive.get("$archiver"))
if archive.get("$version") != 100000:
    fail("$version is %r" % archive.get("$version"))
objects = archive.get("$objects")
if not isinstance(objects, list) or not objects or objects[0] != "$null":
    fail("$objects does not begin with $null")
top = archive.get("$top")
if not isinstance(top, dict) or not isinstance(top.get("root"), plistlib.UID):
    fail("$top has no root reference")
for uid in uids_in([top, objects]):
    if uid >= len(objects):
        fail("reference %d out of range" % uid)

for index, entry in enumerate(objects):
    if isinstance(entry, dict) and "$classname" in entry:
        if not isinstance(entry["$classname"], str) or not isinstance(entry.get("$classes"), list):
            fail("class record %d is malformed" % index)
        if entry["$classes"][0] != entry["$classname"] or entry["$classes"][-1] != "NSObject":
            fail("class record %d has the chain %r" % (index, entry["$classes"]))
    elif isinstance(entry, dict):
        record = entry.get("$class")
        if not isinstance(record, plistlib.UID) or "$classname" not in objects[record.data]:
            fail("object %d has no class record" % index)

root = objects[top["root"].data]
if objects[root["$class"].data]["$classname"] != root_class:
    fail("root is of class %r" % objects[root["$class"].data]["$classname"])
named = [entry for entry in objects if isinstance(entry, dict) and "name" in entry
         and objects[entry["name"].data] == shared_name]
if len(named) != 1:
    fail("%d copies of the shared object" % len(named))
print("ok")
