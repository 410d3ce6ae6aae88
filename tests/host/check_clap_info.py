#!/usr/bin/env python3
"""clap-info, the CLAP inspector built from the CLAP kit, on the built Dabrelle.clap: the
descriptor, the audio ports, the six parameters in the plug-in's units with their defaults,
and the latency (clap-info activates at 48 kHz).
Usage: check_clap_info.py CLAP_INFO CLAP_FILE CLAP_ID VERSION"""
import json
import subprocess
import sys

clap_info, clap_file, clap_id, version = sys.argv[1:5]
run = subprocess.run([clap_info, clap_file], capture_output=True, text=True, timeout=120)
if run.returncode != 0:
    sys.exit("FAIL: clap-info exited %d: %s" % (run.returncode, run.stderr))

info = json.loads(run.stdout)
failures = []


def check(what, seen, expected):
    if seen != expected:
        failures.append("%s: %r, expected %r" % (what, seen, expected))


check("plug-ins in the file", info["plugin_count"], 1)
plugin = info["plugins"][0]
descriptor = plugin["descriptor"]
check("id", descriptor["id"], clap_id)
check("name", descriptor["name"], "VX Dabrelle")
check("vendor", descriptor["vendor"], "Velmora")
check("version", descriptor["version"], version)
check("features", descriptor["features"], ["audio-effect", "stereo", "mono"])

extensions = plugin["extensions"]
ports = extensions["clap.audio-ports"]
for side in ("input", "output"):
    check(side + " ports", ports[side + "-port-count"], 1)
    port = ports[side + "-ports"][0]
    check(side + " port's channels", (port["channel-count"], port["port-type"]), (2, "stereo"))
    check(side + " port is main", "CLAP_AUDIO_PORT_IS_MAIN" in port["flags"]["fields"], True)

expected_params = [  # name, min, max, default
    ("Bypass", 0.0, 1.0, 0.0),
    ("Sensitivity", 0.0, 100.0, 50.0),
    ("Amount", 0.0, 100.0, 70.0),
    ("Frequency", 60.0, 300.0, 150.0),
    ("Listen", 0.0, 1.0, 0.0),
    ("Output", -24.0, 12.0, 0.0),
]
params = extensions["clap.params"]["param-info"]
seen_params = [(p["name"], p["values"]["min"], p["values"]["max"], p["values"]["default"]) for p in params]
check("parameters", seen_params, expected_params)
# No parameter is the host's bypass: the plug-in's Bypass is a parameter like the others.
check("parameters flagged as the host's bypass", [p["name"] for p in params if "bypass" in p["flags"]], [])
check("latency at 48 kHz", extensions["clap.latency"].get("latency"), 240)
check("state", extensions["clap.state"]["implemented"], True)

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    sys.exit(1)

print("clap-info OK: %s %s, %d parameters, latency 240" % (clap_id, version, len(params)))
