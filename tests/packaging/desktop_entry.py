"""Reads a desktop entry the way a launcher does (Desktop Entry Specification 1.5):
the string escapes of a value first, then the Exec line's quoting, then its field
codes. Strict: anything those rules forbid raises ValueError, so a test
fails on an Exec line that one launcher might read differently from another."""

RESERVED = set(" \t\n\"'\\><~|&;$*?#()`")
ESCAPES = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}


def read_group(path, group="Desktop Entry"):
    """The keys of one group, with their raw (still escaped) values."""
    keys, current = {}, None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f.read().split("\n"), 1):
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                current = line.strip("[]")
                continue
            if "=" not in line:
                raise ValueError(f"{path}:{number}: not a key=value line: {line!r}")
            key, value = line.split("=", 1)
            key = key.rstrip()
            if current == group:
                if key in keys:
                    raise ValueError(f"{path}:{number}: {key} given twice")
                keys[key] = value.lstrip()
    return keys


def unescape_string(value):
    out, i = [], 0
    while i < len(value):
        c = value[i]
        if c == "\\":
            if i + 1 >= len(value) or value[i + 1] not in ESCAPES:
                raise ValueError(f"bad escape at {i} in {value!r}")
            out.append(ESCAPES[value[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def exec_argv(raw_exec, files=()):
    """The argv a launcher runs for a raw Exec value (as it stands in the file)."""
    line = unescape_string(raw_exec)
    args, i = [], 0
    while i < len(line):
        if line[i] == " ":
            i += 1
            continue
        if line[i] == '"':
            arg, i = [], i + 1
            while True:
                if i >= len(line):
                    raise ValueError(f"unterminated quote in {line!r}")
                c = line[i]
                if c == '"':
                    i += 1
                    break
                if c == "\\":
                    if i + 1 >= len(line) or line[i + 1] not in '"`$\\':
                        raise ValueError(f"bad escape inside quotes at {i} in {line!r}")
                    arg.append(line[i + 1])
                    i += 2
                    continue
                if c in "`$":
                    raise ValueError(f"unescaped {c!r} inside quotes in {line!r}")
                arg.append(c)
                i += 1
            if i < len(line) and line[i] != " ":
                raise ValueError(f"a quoted argument must stand alone in {line!r}")
            args.append(("quoted", "".join(arg)))
        else:
            end = line.find(" ", i)
            end = len(line) if end < 0 else end
            word = line[i:end]
            bad = RESERVED.intersection(word)
            if bad:
                raise ValueError(f"reserved {sorted(bad)} outside quotes in {word!r}")
            args.append(("plain", word))
            i = end
    argv = []
    for kind, arg in args:
        if kind == "plain" and arg in ("%f", "%u"):
            argv.extend(files[:1])
        elif kind == "plain" and arg in ("%F", "%U"):
            argv.extend(files)
        else:
            argv.append(expand_percent(arg))
    return argv


def expand_percent(arg):
    out, i = [], 0
    while i < len(arg):
        if arg[i] == "%":
            if arg[i + 1:i + 2] != "%":
                raise ValueError(f"field code {arg[i:i + 2]!r} inside an argument: {arg!r}")
            out.append("%")
            i += 2
        else:
            out.append(arg[i])
            i += 1
    return "".join(out)
