#!/usr/bin/env python3
"""Helpers for check_audacity.sh, for Audacity 3.2.4 (python3 standard library only).

  seed-registry CFG URI     write a pluginregistry.cfg that already knows (as disabled stubs)
                            every LV2, LADSPA, VST and Nyquist plug-in Audacity would find but
                            URI, so that the start-up scan looks at URI alone (HOME and LV2_PATH
                            set as for Audacity)
  registry CFG URI          print Audacity's registry entry for URI; exit 0 when it is a valid,
                            enabled effect named as lv2info names it, else 1 (2: not listed)
  presets OUT URI on|off NAME:Port=v,Port=v ...
                            write a pluginsettings.cfg with user presets NAME for URI as
                            Audacity's Save Preset writes them (every control input port lv2info
                            shows, at its default unless given) and the LV2 option "latency
                            compensation" on or off
  command URI               print the scripting command of URI's effect (e.g. VxDabrelle)
  pipe-free                 remove stale mod-script-pipe FIFOs; fail if another Audacity uses them
  send PID READY_TIMEOUT COMMAND_TIMEOUT CMD ...
                            wait (bounded) until Audacity answers on mod-script-pipe, then send
                            each command and print its answer; exit 1 on a failed command, a
                            time-out, or when process PID has gone
  compare AUDACITY RENDERER MAX_SHIFT
                            print "offset D maxdiff X overlap N": the shift D (|D| <= MAX_SHIFT)
                            for which AUDACITY[n + D] best matches RENDERER[n], and the largest
                            difference over the N frames both have at that shift
  info FILE                 print "channels rate frames"
"""
import base64
import glob
import math
import os
import select
import subprocess
import sys
import time

AUDACITY_LV2_DIRS = ["/usr/local/lib64/lv2", "/usr/lib64/lv2", "/usr/local/lib/lv2", "/usr/lib/lv2"]
LIB_ROOTS = ["/usr/local/lib", "/usr/lib", "/usr/local/lib64", "/usr/lib64"]


def die(msg, code=1):
    print("FAIL: " + msg, flush=True)
    sys.exit(code)


# ---- registry ---------------------------------------------------------------------------------

def read_cfg(path):
    """wxFileConfig file -> {group: {key: value}} (group names unescaped)."""
    groups, group = {}, ""
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("[") and line.endswith("]"):
                group = line[1:-1].replace("\\", "")
                groups.setdefault(group, {})
            elif "=" in line:
                key, value = line.split("=", 1)
                groups.setdefault(group, {})[key] = value
    return groups


def registry_entries(path, uri):
    return [(g, e) for g, e in read_cfg(path).items()
            if g.startswith("pluginregistry/") and e.get("Path") == uri]


def command_name(symbol):
    # EffectDefinitionInterface::GetSquashedName: CamelCase of the space-separated words
    return "".join(w[:1].upper() + w[1:].lower() for w in symbol.split())


def seed_registry(out, uri):
    home_lv2 = os.path.join(os.environ["HOME"], ".lv2")
    lv2_path = ":".join([p for p in [os.environ.get("LV2_PATH", ""), home_lv2] + AUDACITY_LV2_DIRS if p])
    uris = subprocess.run(["lv2ls"], env=dict(os.environ, LV2_PATH=lv2_path),
                          capture_output=True, text=True, timeout=60).stdout.split()
    paths = [("LV2", u) for u in sorted(set(uris)) if u != uri]
    for kind, sub in (("LADSPA", "ladspa"), ("VST", "vst")):
        for root in LIB_ROOTS:
            paths += [(kind, p) for p in sorted(glob.glob(f"{root}/{sub}/**/*.so", recursive=True))]
    paths += [("Nyquist", p) for p in sorted(glob.glob("/usr/share/audacity/plug-ins/*.ny"))]
    with open(out, "w", encoding="utf-8") as f:
        f.write("pluginregistryversion=1.2\n[pluginregistry]\n[pluginregistry/Stub]\n")
        for i, (kind, path) in enumerate(paths):
            f.write(f"[pluginregistry/Stub/seed{i}]\nPath={path}\nSymbol=seed{i}\nVersion=0\nVendor=\n"
                    f"ProviderID=Module__The Audacity Team_{kind} Effects_\nEnabled=0\nValid=0\n")
    print(f"registry seeded with {len(paths)} other plug-ins")


def registry(path, uri):
    entries = registry_entries(path, uri)
    if not entries:
        print(f"{uri} is not in {path}")
        return 2
    ok = False
    for group, e in entries:
        kind = group.split("/")[1]
        valid, enabled = e.get("Valid") == "1", e.get("Enabled") == "1"
        print(f"registry: type={kind} symbol={e.get('Symbol', '')!r} vendor={e.get('Vendor', '')!r} "
              f"valid={int(valid)} enabled={int(enabled)} command={command_name(e.get('Symbol', ''))}")
        ok = ok or (kind == "Effect" and valid and enabled)
        if kind == "Effect" and (e.get("Symbol"), e.get("Vendor")) != plugin_identity(uri):
            print(f"registry: Audacity names the plug-in {e.get('Symbol')!r} by {e.get('Vendor')!r}, "
                  f"not {plugin_identity(uri)!r} as the presets assumed")
            ok = False
    return 0 if ok else 1


# ---- presets ----------------------------------------------------------------------------------

def control_inputs(uri):
    """Control input ports of URI as lv2info shows them: [(name, min, max, default)]."""
    text = subprocess.run(["lv2info", uri], capture_output=True, text=True, timeout=60).stdout
    ports, cur, last_key = [], None, None
    for line in text.splitlines() + ["\tPort end:"]:
        s = line.strip()
        if line.startswith("\tPort ") and s.endswith(":"):
            if cur and "ControlPort" in cur["types"] and "InputPort" in cur["types"]:
                lo, hi, de = cur.get("Minimum"), cur.get("Maximum"), cur.get("Default")
                # LV2Ports.cpp: missing bounds are 0..1, a missing default is min, else max, else 0
                mn, mx = (lo if lo is not None else 0.0), (hi if hi is not None else 1.0)
                dflt = de if de is not None else lo if lo is not None else hi if hi is not None else 0.0
                ports.append((cur["Name"], mn, mx, dflt))
            cur, last_key = {"types": ""}, None
            continue
        if cur is None or not s:
            continue
        if ":" in s and not s.startswith("http"):
            key, value = s.split(":", 1)
            key, value = key.strip(), value.strip()
            last_key = key
            if key == "Type":
                cur["types"] += value.rsplit("#", 1)[-1] + " "
            elif key in ("Minimum", "Maximum", "Default"):
                cur[key] = float(value)
            elif key in ("Name", "Symbol"):
                cur[key] = value
        elif last_key == "Type":
            cur["types"] += s.rsplit("#", 1)[-1] + " "
    return ports


def normalize(name):
    # CommandParameters::NormalizeName
    name = name.strip()
    for c in " /\\:=":
        name = name.replace(c, "_")
    return name


def plugin_identity(uri):
    """(symbol, vendor) as Audacity's LV2 module names them: doap:name and the author's name."""
    text = subprocess.run(["lv2info", uri], capture_output=True, text=True, timeout=60).stdout
    fields = {}
    for line in text.splitlines():
        if line.startswith("\t") and not line.startswith("\t\t") and ":" in line:
            key, value = line.strip().split(":", 1)
            fields.setdefault(key.strip(), value.strip())
    if "Name" not in fields:
        die(f"lv2info does not find {uri} (LV2_PATH={os.environ.get('LV2_PATH', '')})")
    return fields["Name"], fields.get("Author") or "n/a"


def settings_group(symbol, vendor):
    # PluginManager::SettingsPath: base64 of "Effect_<family>_<vendor>_<symbol>", written by
    # wxFileConfig with ':' and '=' escaped in the group name
    # (the "shared" settings of a plug-in, its options, leave the symbol out)
    group_id = "base64:" + base64.b64encode(f"Effect_LV2_{vendor}_{symbol}".encode()).decode()
    return "pluginsettings/" + group_id.replace(":", "\\:").replace("=", "\\=")


def presets(out, uri, compensation, specs):
    symbol, vendor = plugin_identity(uri)
    ports = control_inputs(uri)
    if not ports:
        die(f"lv2info shows no control input ports for {uri}")
    names = {normalize(p[0]): p for p in ports}
    lines = ["pluginsettingsversion=1.0", "[pluginsettings]"]
    for spec in specs:
        preset, _, assignments = spec.partition(":")
        values = {normalize(n): d for n, _, _, d in ports}
        for item in filter(None, assignments.split(",")):
            key, _, value = item.partition("=")
            key = normalize(key)
            if key not in names:
                die(f"preset {preset}: the plug-in has no control input port {key!r} "
                    f"(it has {', '.join(names)})")
            lo, hi = names[key][1], names[key][2]
            if not lo <= float(value) <= hi:
                die(f"preset {preset}: {key}={value} is outside {lo:g}..{hi:g}")
            values[key] = float(value)
        # wxFileConfig (CommandParameters) keeps its keys sorted, ignoring case
        params = " ".join(f'{k}="{values[k]:.8g}"' for k in sorted(values, key=str.lower))
        lines += [f"[{settings_group(symbol, vendor)}/private/UserPresets/{preset}]", f"Parameters={params}"]
        print(f"preset {preset}: {params}")
    # The LV2 options dialog's "Enable compensation" (LV2Preferences: UseLatency, default on)
    lines += [f"[{settings_group('', vendor)}/shared/Settings]", f"UseLatency={int(compensation == 'on')}"]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def command(uri):
    print(command_name(plugin_identity(uri)[0]))


# ---- mod-script-pipe --------------------------------------------------------------------------

class Pipe:
    def __init__(self, pid, deadline):
        self.pid, uid = pid, os.getuid()
        to_name = f"/tmp/audacity_script_pipe.to.{uid}"
        from_name = f"/tmp/audacity_script_pipe.from.{uid}"
        # Audacity (re)creates both FIFOs when mod-script-pipe loads and reads "to" until it
        # sees end of file: so this process keeps the write end open for the whole session.
        while True:
            self.alive()
            try:
                self.w = os.open(to_name, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:          # not there yet (ENOENT) or no reader yet (ENXIO)
                if time.time() > deadline:
                    die("mod-script-pipe never opened (is [Module] mod-script-pipe=1 honoured?)")
                time.sleep(0.2)
        os.set_blocking(self.w, True)
        # O_RDWR: never blocks, and no end-of-file before Audacity has opened its end
        self.r = os.open(from_name, os.O_RDWR)
        self.buf = b""

    def alive(self):
        try:
            os.kill(self.pid, 0)
        except OSError:
            die(f"Audacity (pid {self.pid}) has exited")

    def write(self, command):
        os.write(self.w, (command + "\n").encode())

    def answer(self, timeout):
        """The next answer, or None when none came within timeout."""
        end = time.time() + timeout
        while True:
            mark = self.buf.find(b"BatchCommand finished:")
            stop = self.buf.find(b"\n\n", mark) if mark >= 0 else -1
            if stop >= 0:
                answer, self.buf = self.buf[:stop].decode(errors="replace"), self.buf[stop + 2:]
                return answer
            if time.time() > end:
                return None
            self.alive()
            if select.select([self.r], [], [], 0.2)[0]:
                self.buf += os.read(self.r, 1 << 16)


def pipe_free():
    """Fail when another Audacity runs for this user (the FIFOs are per user; one that waits
    for a client cannot be told from a stale FIFO without opening it, which would end its pipe
    server), else remove stale FIFOs."""
    for exe in glob.glob("/proc/[0-9]*/exe"):
        try:
            if (os.path.basename(os.readlink(exe)) == "audacity"
                    and os.stat(os.path.dirname(exe)).st_uid == os.getuid()):
                die(f"another Audacity runs for this user (process {exe.split('/')[2]}); "
                    f"its mod-script-pipe would take this test's commands")
        except OSError:
            pass
    for kind in ("to", "from"):
        try:
            os.unlink(f"/tmp/audacity_script_pipe.{kind}.{os.getuid()}")
        except FileNotFoundError:
            pass


def send(pid, ready_timeout, command_timeout, commands):
    start = time.time()
    pipe = Pipe(pid, start + ready_timeout)
    # Commands sent while Audacity is still starting (plug-in scan, first project) are lost
    # without an answer: send numbered probes until the answer to the latest one comes
    # (answers to earlier probes, if any, come before it and are skipped).
    probe = 0
    while True:
        if time.time() > start + ready_timeout:
            die(f"Audacity did not answer on mod-script-pipe within {ready_timeout:g} s")
        probe += 1
        pipe.write(f"Message: Text=ready-{probe}")
        answer = pipe.answer(1.0)
        while answer is not None and f"ready-{probe}\n" not in answer:
            answer = pipe.answer(1.0)
        if answer is not None:
            break
    print(f"pipe: Audacity answers after {time.time() - start:.1f} s", flush=True)
    for command in commands:
        t = time.time()
        pipe.write(command)
        answer = pipe.answer(command_timeout)
        if answer is None:
            die(f"no answer to {command!r} within {command_timeout:g} s (a modal dialog? e.g. "
                f"'Could not load settings' for a preset that misses a port or is out of range)")
        body, status = (x.strip() for x in answer.rsplit("BatchCommand finished:", 1))
        print(f"pipe: {command} -> {status} ({time.time() - t:.1f} s){': ' + body if body else ''}", flush=True)
        if status != "OK":
            die(f"Audacity answered {status!r} to {command!r}")


# ---- audio ------------------------------------------------------------------------------------

def info(path):
    def soxi(flag):
        return subprocess.run(["soxi", "-V1", flag, path], capture_output=True, text=True, check=True).stdout
    return int(soxi("-c")), int(float(soxi("-r"))), int(soxi("-s"))


def samples(path):
    """De-interleaved float samples: one list per channel."""
    import array
    channels = info(path)[0]
    raw = subprocess.run(["sox", "-V1", path, "-t", "f32", "-e", "floating-point", "-"],
                         capture_output=True, check=True).stdout
    data = array.array("f")
    data.frombytes(raw)
    return [data[c::channels] for c in range(channels)]


def loudest_window(x, lo, hi, size):
    best, best_at = -1.0, lo
    for at in range(lo, max(lo + 1, hi - size), size // 2):
        energy = sum(v * v for v in x[at:at + size:4])
        if energy > best:
            best, best_at = energy, at
    return best_at


def compare(a_path, r_path, max_shift):
    """Print the shift d in -max_shift..max_shift for which a[n + d] best matches r[n] (least
    sum of absolute differences over a loud window of the first channel, by branch and bound:
    exact, and quick since a wrong shift passes the best sum within a few samples), then the
    largest difference over all channels where both files have samples at that shift."""
    a, r = samples(a_path), samples(r_path)
    if len(a) != len(r):
        die(f"channel counts differ: {len(a)} in {a_path}, {len(r)} in {r_path}")
    size = 2048
    if len(r[0]) < 2 * max_shift + size:
        die(f"{r_path} is too short to look for a shift of up to {max_shift} samples")
    at = loudest_window(r[0], max_shift, len(r[0]) - max_shift, size)
    ref = r[0][at:at + size]
    best, best_d = math.inf, 0
    for d in sorted(range(-max_shift, max_shift + 1), key=abs):
        segment, total = a[0][at + d:at + d + size], 0.0
        if len(segment) < size:
            continue
        for u, v in zip(segment, ref):
            total += abs(u - v)
            if total >= best:
                break
        else:
            best, best_d = total, d
    first, end = max(0, -best_d), min(len(r[0]), len(a[0]) - best_d)
    worst = max(max(abs(ac[i + best_d] - rc[i]) for i in range(first, end)) for ac, rc in zip(a, r))
    print(f"offset {best_d} maxdiff {worst:.3g} overlap {end - first}")


def main(argv):
    if not argv:
        die(__doc__)
    cmd, args = argv[0], argv[1:]
    if cmd == "seed-registry":
        seed_registry(*args)
    elif cmd == "registry":
        sys.exit(registry(*args))
    elif cmd == "presets":
        presets(args[0], args[1], args[2], args[3:])
    elif cmd == "command":
        command(args[0])
    elif cmd == "pipe-free":
        pipe_free()
    elif cmd == "send":
        send(int(args[0]), float(args[1]), float(args[2]), args[3:])
    elif cmd == "compare":
        compare(args[0], args[1], int(args[2]))
    elif cmd == "info":
        print(*info(args[0]))
    else:
        die(f"unknown helper command {cmd}")


if __name__ == "__main__":
    main(sys.argv[1:])
