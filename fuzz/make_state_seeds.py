#!/usr/bin/env python3
"""Writes the structure-aware seeds of fuzz_state into fuzz/corpus/state: deep nesting, many
children, long attribute values, the blocks the writer makes with every parameter at its
limits, and state texts as an LV2 host keeps them, whole and with sizes far beyond their text. Run it again after changing it; the files are kept in the repository."""
import pathlib
import struct

here = pathlib.Path(__file__).resolve().parent / "corpus" / "state"
decl = '<?xml version="1.0" encoding="UTF-8"?> '


def block(text: str, length=None) -> bytes:
    data = text.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(data) if length is None else length) + data + b"\0"


def params(values: dict) -> str:
    return "".join(f'<PARAM id="{k}" value="{v}"/>' for k, v in sorted(values.items()))


def state(values: dict, extra: str = "") -> str:
    return decl + "<VXPlosive>" + params(values) + extra + "</VXPlosive>"


def as_text(data: bytes, size=None) -> bytes:
    """The block in JUCE's base 64 (MemoryBlock::toBase64Encoding): its size, a dot, then six
    bits a character, lowest bits first."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    chars = "".join(alphabet[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))
    return f"{len(data) if size is None else size}.{chars}".encode("ascii") + b"\0"


lowest = {"amount": "0.0", "bypass": "0.0", "freq": "60.0", "listen": "0.0", "out": "-24.0", "sens": "0.0"}
highest = {"amount": "100.0", "bypass": "1.0", "freq": "300.0", "listen": "1.0", "out": "12.0", "sens": "100.0"}
defaults = {"amount": "70.0", "bypass": "0.0", "freq": "150.0", "listen": "0.0", "out": "0.0", "sens": "50.0"}

seeds = {
    "limits_lowest.bin": block(state(lowest)),
    "limits_highest.bin": block(state(highest)),
    "limits_out_near_zero.bin": block(state(dict(defaults, out="-0.1000000014901161"))),
    "deep_nesting.bin": block(decl + "<VXPlosive>" + "<a>" * 50000),
    "deep_nesting_closed.bin": block(decl + "<VXPlosive>" + "<a>" * 2000 + "</a>" * 2000 + "</VXPlosive>"),
    "many_children.bin": block(state(defaults, '<PARAM id="x" value="1"/>' * 5000)),
    "children_at_limit.bin": block(state(defaults, "<P/>" * 250)),
    "long_value_at_limit.bin": block(state(defaults, '<NOTE text="' + "x" * 1024 + '"/>')),
    "long_value.bin": block(state(defaults, '<NOTE text="' + "x&amp;" * 20000 + '"/>')),
    "length_beyond_block.bin": block(state(defaults), length=1 << 24)[:120],
    "magic_only.bin": b"VC2!",
    "text_default.txt": as_text(block(state(defaults))),
}

# Sizes a damaged session has held, each before a default block's characters.
for size in ["-1", "4294967295", "3000000000", "-2147483648", "2147483647", "99999999999999999999"]:
    name = "text_size_" + size.replace("-", "minus_") + ".txt"
    seeds[name] = as_text(block(state(defaults)), size)

for name, data in seeds.items():
    (here / name).write_bytes(data)
    print(f"{name}: {len(data)} bytes")
