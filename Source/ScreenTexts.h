#pragma once

#include <juce_core/juce_core.h>

class PlosiveProcessor;

/** The texts the activity screen shows for the processor's present state; a notice that
    is not due is empty. */
struct ScreenTexts
{
    juce::String frequency;     // "PLOSIVES  -  BELOW 150 Hz", left of the text line
    juce::String found;         // "0 FOUND   CUT 0.0 dB", right of it
    juce::String listenWarning; // over the middle of the line while listening
    juce::String bypassNotice;  // at the bottom of the graph while bypassed
};

ScreenTexts screenTexts (PlosiveProcessor& processor);

/** What a screen reader hears of the activity screen: "7 plosives found, cut 4.5 dB below
    150 Hz", then whether listen or bypass is on. */
juce::String spokenScreen (PlosiveProcessor& processor);
