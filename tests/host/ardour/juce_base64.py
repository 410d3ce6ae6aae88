#!/usr/bin/env python3
"""Decodes the text JUCE's MemoryBlock::toBase64Encoding makes (the byte count, a dot, then six
bits a character from its own table, taken from the lowest bit up) and writes the bytes to
standard output. Usage: juce_base64.py TEXT"""
import sys

TABLE = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

size_text, _, chars = sys.argv[1].partition(".")
size = int(size_text)
data = bytearray(size)
for i, c in enumerate(chars):
    value = TABLE.index(c)
    for bit in range(6):
        at = i * 6 + bit
        if value >> bit & 1 and at < size * 8:
            data[at >> 3] |= 1 << (at & 7)
sys.stdout.buffer.write(bytes(data))
