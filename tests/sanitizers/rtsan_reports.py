#!/usr/bin/env python3
"""Sorts RealtimeSanitizer's reports (halt_on_error=0) by whose code made them: a report with a
frame in the plug-in's binary is the plug-in's (JUCE's VST3 wrapper or the processor); one
without is the test host's (JUCE's VST3 hosting). Prints each report in a line: the call, then
the plug-in's innermost frames. Exits 1 when the plug-in has a report not in the known list
(KNOWN below), 0 otherwise.

    rtsan_reports.py STDERR_FILE PLUGIN_BINARY_NAME
"""
import re
import sys

# Reports of JUCE 7.0.5's VST3 wrapper (Debian's juce-modules-source), outside our reach, by the
# plug-in's innermost frame and the call intercepted.
# Each is in the wrapper's own code (juce_VST3_Wrapper.cpp), none in the processor's:
#   processAudio<float>: the callback lock (ScopedLock on getCallbackLock(), every block) and a
#     new/delete every block (after warm-up blocks too) in the buffer mapping it inlines;
#   process: a thread-local's first use on the audio thread (glibc's __tls_get_addr allocates
#     its slot), and the unlock of the parameter's listener lock;
#   sendValueChangedMessageToListeners: the listener lock, on every parameter change the host
#     sends in a block.
VST3_PROCESS_AUDIO = "void juce::JuceVST3Component::processAudio<float>(Steinberg::Vst::ProcessData&)"
VST3_PROCESS = "juce::JuceVST3Component::process(Steinberg::Vst::ProcessData&)"
VST3_LISTENERS = "juce::AudioProcessorParameter::sendValueChangedMessageToListeners(float)"
KNOWN = {
    (VST3_PROCESS_AUDIO, "malloc"), (VST3_PROCESS_AUDIO, "free"),
    (VST3_PROCESS_AUDIO, "pthread_mutex_lock"), (VST3_PROCESS_AUDIO, "pthread_mutex_unlock"),
    (VST3_PROCESS, "malloc"), (VST3_PROCESS, "pthread_mutex_unlock"),
    (VST3_LISTENERS, "pthread_mutex_lock"),
}


def reports(text):
    for chunk in text.split("ERROR: RealtimeSanitizer")[1:]:
        call = re.search(r"function `([^`]*)`", chunk)
        frames = []
        for line in chunk.splitlines():
            m = re.match(r"\s+#\d+ 0x[0-9a-f]+ (?:in )?(.*)", line)
            if m:
                frames.append(m.group(1))
            elif line.startswith("SUMMARY"):
                break
        yield (call.group(1) if call else "?"), frames


def name_of(frame):
    frame = re.sub(r" \(BuildId: \w+\)", "", frame)
    frame = re.sub(r" \(/[^)]*\+0x[0-9a-f]+\)$", "", frame)
    return re.sub(r" /\S+:\d+(:\d+)?$", "", frame).strip()


def main():
    text = open(sys.argv[1], errors="replace").read()
    binary = sys.argv[2]
    plugin, host = [], []
    for call, frames in reports(text):
        mine = [name_of(f) for f in frames if binary in f]
        (plugin if mine else host).append((call, mine, [name_of(f) for f in frames]))

    unknown = 0
    for call, mine, frames in plugin:
        known = (mine[0], call) in KNOWN
        unknown += 0 if known else 1
        print(("known   " if known else "PLUG-IN ") + call + " in " + " <- ".join(mine[:3]))
    for call, _, frames in host:
        inner = [f for f in frames if f.startswith("juce::")][:2]
        print("host    " + call + " in " + " <- ".join(inner))
    print(f"{len(plugin)} reports in the plug-in ({unknown} not known), {len(host)} in the test host's JUCE hosting")
    return 1 if unknown else 0


if __name__ == "__main__":
    sys.exit(main())
